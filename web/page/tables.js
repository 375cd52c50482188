// A table of the user's own as the page sees it before import does: its
// first records, the dialect they show, what the form offers first, and the
// command line a choice stands for. Nothing here runs a program; page.js
// shows it and runs what it stands for.

(function () {
  "use strict";

  // What cmnplot draws; the data set itself holds more.
  const DRAWN_COLUMNS = 32;
  const DATA_SET_COLUMNS = 60;
  const DELIMITERS = [",", ";", "\t"];
  const MISSING_CELLS = ["", "NA", "N/A", "NaN", "na", "nan"];
  const QUALIFIERS = [" ", "B", "L", "N", "G", "T", "H", "*"];
  const PREVIEW_RECORDS = 8;
  const SNIFFED_RECORDS = 20;

  // The text of a table: UTF-8 when it is, else Windows-1252, which is what
  // a spreadsheet that writes no UTF-8 writes.
  function decode(bytes) {
    try {
      return { text: new TextDecoder("utf-8", { fatal: true, ignoreBOM: false }).decode(bytes), encoding: "UTF-8" };
    } catch {
      return { text: new TextDecoder("windows-1252").decode(bytes), encoding: "Windows-1252" };
    }
  }

  // Up to `most` records of `text`, each a list of fields, as a CSV reader
  // reads them: quotes around a field, "" inside one, line ends in quotes
  // kept. Each field keeps where it began in its line (from 1, in UTF-8
  // bytes, as the programs count) and the line it began on.
  function records(text, delimiter, most = Infinity) {
    const encoder = new TextEncoder();
    const out = [];
    let at = 0;
    let line = 1;
    let lineStart = 0;
    while (at < text.length && out.length < most) {
      const fields = [];
      let done = false;
      while (!done) {
        const field = { text: "", line, column: encoder.encode(text.slice(lineStart, at)).length + 1, quoted: false };
        if (text[at] === '"') {
          field.quoted = true;
          at++;
          for (;;) {
            const quote = text.indexOf('"', at);
            if (quote < 0) {
              field.text += text.slice(at);
              at = text.length;
              break;
            }
            field.text += text.slice(at, quote);
            for (let i = at; i < quote; i++) {
              if (text[i] === "\n") {
                line++;
                lineStart = i + 1;
              }
            }
            at = quote + 1;
            if (text[at] !== '"') break;
            field.text += '"';
            at++;
          }
        }
        let after = "";
        while (at < text.length && text[at] !== delimiter && text[at] !== "\n") after += text[at++];
        field.text += after.replace(/\r$/, "");
        fields.push(field);
        if (text[at] === delimiter) {
          at++;
        } else {
          done = true;
          if (text[at] === "\n") {
            at++;
            line++;
            lineStart = at;
          }
        }
      }
      if (fields.length === 1 && fields[0].text === "" && !fields[0].quoted) continue;
      out.push(fields);
    }
    return out;
  }

  const isMissing = (cell) => MISSING_CELLS.includes(cell.trim());

  function isNumber(cell, decimal) {
    let text = cell.trim();
    if (decimal === ",") {
      if (text.includes(".")) return false;
      text = text.replace(",", ".");
    }
    return /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(text) || /^[-+]?(inf|infinity)$/i.test(text);
  }

  // The delimiter under which the first records have one count of fields,
  // more than one; then the one giving more fields; then ',' first. The
  // decimal mark: ',' where the cells are written so and the delimiter
  // leaves room for it.
  function sniff(text) {
    let best = { delimiter: ",", score: -1 };
    for (const delimiter of DELIMITERS) {
      const counts = records(text, delimiter, SNIFFED_RECORDS).map((r) => r.length);
      if (counts.length === 0 || counts[0] < 2) continue;
      const score = counts.filter((c) => c === counts[0]).length * 1000 + counts[0];
      if (score > best.score) best = { delimiter, score };
    }
    const { delimiter } = best;
    let decimal = ".";
    if (delimiter !== ",") {
      const cells = records(text, delimiter, SNIFFED_RECORDS).slice(1).flat().map((f) => f.text.trim());
      const commas = cells.filter((c) => /^[-+]?\d*,\d+$/.test(c)).length;
      const points = cells.filter((c) => /^[-+]?\d*\.\d+$/.test(c)).length;
      if (commas > points) decimal = ",";
    }
    return { delimiter, decimal };
  }

  // The first records of the table read in a dialect, and what its columns
  // hold there.
  function preview(text, dialect) {
    const read = records(text, dialect.delimiter, SNIFFED_RECORDS + 1);
    const header = (read[0] || []).map((f) => f.text);
    const rows = read.slice(1).map((r) => r.map((f) => f.text));
    const columns = header.map((name, i) => {
      const cells = rows.map((r) => (i < r.length ? r[i] : ""));
      const present = cells.filter((c) => !isMissing(c));
      return {
        name,
        numbers: present.length > 0 && present.every((c) => isNumber(c, dialect.decimal)),
        missing: cells.some(isMissing),
        cells,
      };
    });
    return { header, rows: rows.slice(0, PREVIEW_RECORDS), columns };
  }

  // What the form offers first: the depth column by its name (or the first
  // column of numbers), every other column of numbers, a missing value when
  // there are missing cells, a scale that makes the depths whole. R's
  // unnamed column of row names is left out, as import leaves it.
  function firstChoices(seen, dialect) {
    const { columns } = seen;
    const named = (pattern) => columns.findIndex((c) => pattern.test(c.name.trim()));
    let depth = named(/^(depth|position|depth[ _.]?\(?cm\)?|depth[ _.]?\(?m\)?|tiefe|profondeur|z)$/i);
    if (depth < 0) depth = named(/depth/i);
    if (depth >= 0 && !columns[depth].numbers) depth = -1;
    if (depth < 0) depth = columns.findIndex((c) => c.numbers && c.name !== "");
    const chosen = columns.map((c, i) => i !== depth && c.name !== "" && c.numbers);
    const missingSeen = columns.some((c, i) => chosen[i] && c.missing);
    let scale = "";
    if (depth >= 0) {
      const decimals = Math.max(0, ...columns[depth].cells.filter((c) => !isMissing(c)).map((c) => {
        const text = c.trim().replace(",", ".");
        const point = text.indexOf(".");
        return point < 0 || /e/i.test(text) ? 0 : text.length - point - 1;
      }));
      if (decimals > 0) scale = String(10 ** Math.min(decimals, 3));
    }
    return {
      delimiter: dialect.delimiter,
      decimal: dialect.decimal,
      depth: depth >= 0 ? columns[depth].name : "",
      scale,
      id: "",
      columns: columns.map((c) => c.name).filter((_, i) => chosen[i]),
      missing: missingSeen ? "-99" : "",
      qualifier: missingSeen ? "N" : " ",
      sort: false,
    };
  }

  // How a column is named to --columns: by its name where that is plain,
  // by its number where a name would be read otherwise (a comma, '=', a
  // name like a number or a range) or where two columns share it.
  function columnWord(header, name) {
    const index = header.indexOf(name);
    const plain = header.lastIndexOf(name) === index && !/[,=]/.test(name) && !/^\d+(-\d*)?$/.test(name) &&
                  name.trim() === name && name !== "";
    return plain ? name : String(index + 1);
  }

  // The candidates for data columns: every column but the depth, the
  // identifier and R's row names.
  function candidates(header, choices) {
    return header.filter((name) => name !== "" && name !== choices.depth && name !== choices.id);
  }

  // The command line of `cmndata import` for the choices: each choice its
  // own options, in the order of the form, so that each control can show
  // its part.
  function choiceArgs(header, choices) {
    const parts = {};
    parts.delimiter = choices.delimiter === "\t" ? ["--tsv"] : choices.delimiter === "," ? [] : ["--delimiter", choices.delimiter];
    parts.decimal = choices.decimal === "," ? ["--decimal", ","] : [];
    parts.depth = choices.depth ? ["--position", choices.depth] : [];
    parts.scale = choices.depth && choices.scale.trim() ? ["--scale", choices.scale.trim()] : [];
    parts.id = choices.id ? ["--id", choices.id] : [];
    const all = candidates(header, choices);
    const taken = all.filter((name) => choices.columns.includes(name));
    // None chosen is import's own default, every column, as the form says.
    const every = taken.length === all.length || taken.length === 0;
    parts.columns = every ? [] : ["--columns", taken.map((name) => columnWord(header, name)).join(",")];
    const qualifier = choices.qualifier && choices.qualifier !== " " ? `,${choices.qualifier}` : "";
    parts.missing = choices.missing.trim() ? ["--missing", `${choices.missing.trim()}${qualifier}`] : [];
    parts.sort = choices.sort ? ["--sort"] : [];
    return parts;
  }

  // A word as a POSIX shell reads it back.
  function shellWord(word) {
    if (/^[A-Za-z0-9_.,:+@%/=-]+$/.test(word)) return word;
    return `'${word.replace(/'/g, "'\\''")}'`;
  }

  const shellLine = (words) => words.map(shellWord).join(" ");

  globalThis.cmnTables = Object.freeze({
    DRAWN_COLUMNS, DATA_SET_COLUMNS, QUALIFIERS, decode, records, sniff, preview, firstChoices, candidates, choiceArgs, shellLine,
  });
})();
