// Reads a CSV through its Tabular Data Resource descriptor with the Table
// Schema reader of the frictionless project, as a user of that library
// would: the dialect's facts given to its CSV parser, every row cast to the
// schema's types and checked against its constraints, which throws on the
// first row that breaks one.
//
// Prints a line per row: the identifier (JSON, null when missing) and its
// type, then every number field as the bits of its single-precision value
// (null when missing), then every qualifier field (JSON, null when missing).
//
// Usage: node read_table_schema.js DESCRIPTOR

'use strict';
const fs = require('fs');
const path = require('path');
const {Table, Schema} = require('tableschema');

function floatBits(v) {
  const view = new DataView(new ArrayBuffer(4));
  view.setFloat32(0, v);
  return view.getUint32(0).toString(16).padStart(8, '0');
}

async function main() {
  const descriptorPath = process.argv[2];
  const descriptor = JSON.parse(fs.readFileSync(descriptorPath, 'utf8'));
  const schema = await Schema.load(descriptor.schema, {strict: true});
  const dialect = descriptor.dialect || {};
  // The parser trims what follows a delimiter unless told otherwise; the
  // convention's default is to keep it (skipInitialSpace false).
  const table = await Table.load(path.join(path.dirname(descriptorPath), descriptor.path), {
    schema,
    encoding: descriptor.encoding,
    delimiter: dialect.delimiter,
    quote: dialect.quoteChar,
    escape: dialect.doubleQuote === false ? dialect.escapeChar : dialect.quoteChar,
    record_delimiter: dialect.lineTerminator,
    ltrim: dialect.skipInitialSpace === true,
  });
  const names = schema.fields.map((f) => f.name);
  const rows = await table.read({keyed: true});
  if (JSON.stringify(table.headers) !== JSON.stringify(names)) {
    throw new Error(`the header ${JSON.stringify(table.headers)} is not the schema's ${JSON.stringify(names)}`);
  }
  const numbers = schema.fields.filter((f) => f.type === 'number').map((f) => f.name);
  // The qualifiers: the text fields held to a list of characters.
  const qualifiers = schema.fields.filter((f) => f.type === 'string' && f.constraints.enum).map((f) => f.name);
  const lines = rows.map((row) => {
    const id = row.identifier;
    const out = [JSON.stringify(id), id === null ? 'null' : typeof id];
    for (const n of numbers) {
      if (row[n] !== null && typeof row[n] !== 'number') throw new Error(`${n} read as ${typeof row[n]}`);
      out.push(row[n] === null ? 'null' : floatBits(row[n]));
    }
    for (const n of qualifiers) out.push(JSON.stringify(row[n]));
    return out.join(' ');
  });
  process.stdout.write(lines.join('\n') + (lines.length ? '\n' : ''));
}

main().catch((e) => {
  const details = (e.errors || []).map((x) => `\n  ${x.message}`).join('');
  process.stderr.write(`read_table_schema: ${e.message}${details}\n`);
  process.exit(1);
});
