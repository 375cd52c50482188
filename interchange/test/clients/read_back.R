# Reads an export of cmndata as the README shows: the identifier as text,
# the names as they are. Prints a line per row: the identifier, a tab, the
# position, a tab, the bits of every value as single precision ("NA" for an
# empty cell).
#
# Usage: Rscript read_back.R CSV
csv <- commandArgs(trailingOnly = TRUE)[1]
d <- read.csv(csv, colClasses = c(identifier = "character"), check.names = FALSE,
              na.strings = character(0))
# The wide layout: six fixed columns, then each value and its qualifier.
values <- d[seq(7, ncol(d), by = 2)]
bits <- function(x) {
  h <- sprintf("%02x", as.integer(writeBin(as.numeric(x), raw(), size = 4, endian = "big")))
  b <- vapply(seq(1, length(h), 4), function(i) paste(h[i:(i + 3)], collapse = ""), "")
  ifelse(is.na(x), "NA", b)
}
cells <- vapply(values, bits, character(nrow(d)))
if (nrow(d) == 1) cells <- matrix(cells, nrow = 1)
writeLines(paste0(d$identifier, "\t", d$position, "\t", apply(cells, 1, paste, collapse = " ")))
