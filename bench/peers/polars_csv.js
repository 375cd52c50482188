// Times nodejs-polars reading or writing the bench's CSV, the library call
// alone (the table is read before a write is timed): prints the median of
// ROUNDS calls in milliseconds. POLARS_MAX_THREADS sets its threads.
//   node polars_csv.js read  IN.csv ROUNDS
//   node polars_csv.js write IN.csv OUT.csv ROUNDS
const pl = require("nodejs-polars");

const [mode, input, ...rest] = process.argv.slice(2);
const rounds = Number(rest[rest.length - 1]);
const options = { dtypes: { identifier: pl.Utf8 } };
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const times = [];
if (mode === "read") {
  for (let r = 0; r < rounds; r++) {
    const start = process.hrtime.bigint();
    pl.readCSV(input, options);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
} else {
  const table = pl.readCSV(input, options);
  for (let r = 0; r < rounds; r++) {
    const start = process.hrtime.bigint();
    table.writeCSV(rest[0]);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
}
console.log(median(times).toFixed(3));
