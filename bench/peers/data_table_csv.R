# Times data.table reading or writing the bench's CSV, the library call alone
# (the table is read before a write is timed): prints the median of ROUNDS
# calls in milliseconds.
#   Rscript data_table_csv.R read  IN.csv THREADS ROUNDS
#   Rscript data_table_csv.R write IN.csv OUT.csv THREADS ROUNDS
suppressMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
mode <- args[1]
input <- args[2]
rounds <- as.integer(args[length(args)])
threads <- as.integer(args[length(args) - 1])
read <- function() fread(input, colClasses = list(character = "identifier"), na.strings = "", nThread = threads)
if (mode == "read") {
  times <- replicate(rounds, system.time(read())[["elapsed"]])
} else {
  d <- read()
  times <- replicate(rounds, system.time(fwrite(d, args[3], nThread = threads))[["elapsed"]])
}
cat(median(times) * 1000, "\n")
