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
  // As many records as import reads to find the dialect.
  const SNIFFED_RECORDS = 64;

  // What the cmndata import compiled in takes beyond a wide UTF-8 table.
  const IMPORT_TAKES = Object.freeze({ inputEncoding: true, longLayout: true });

  // The encodings import reads a table in, by its names for them.
  const ENCODINGS = [["utf-8", "UTF-8"], ["windows-1252", "Windows-1252 (Excel's CSV)"], ["latin1", "Latin-1 (ISO 8859-1)"]];

  // The text of a table in `encoding`, or when none is given UTF-8 when it
  // is, else Windows-1252, which is what a spreadsheet that writes no UTF-8
  // writes.
  function decode(bytes, encoding = null) {
    if (encoding === "latin1") return { text: latin1(bytes), encoding };
    if (encoding !== null) return { text: new TextDecoder(encoding).decode(bytes), encoding };
    try {
      return { text: new TextDecoder("utf-8", { fatal: true }).decode(bytes), encoding: "utf-8" };
    } catch {
      return { text: new TextDecoder("windows-1252").decode(bytes), encoding: "windows-1252" };
    }
  }

  // Latin-1 byte for byte: a browser's decoder of that name is Windows-1252.
  function latin1(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return text;
  }

  // Up to `most` records of `text`, each a list of fields, as a CSV reader
  // reads them: quotes around a field, "" inside one, line ends in quotes
  // kept. Each field keeps where it began in its line (from 1, in UTF-8
  // bytes, as the programs count).
  function records(text, delimiter, most = Infinity) {
    const encoder = new TextEncoder();
    const out = [];
    let at = 0;
    let lineStart = 0;
    while (at < text.length && out.length < most) {
      const fields = [];
      let done = false;
      while (!done) {
        const field = { text: "", column: encoder.encode(text.slice(lineStart, at)).length + 1, quoted: false };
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
              if (text[i] === "\n") lineStart = i + 1;
            }
            at = quote + 1;
            if (text[at] !== '"') break;
            field.text += '"';
            at++;
          }
        }
        let after = "";
        while (at < text.length && text[at] !== delimiter && text[at] !== "\n") after += text[at++];
        after = after.replace(/\r$/, "");
        // A quote inside a field not quoted, or text after a closing quote:
        // no CSV reader splits the record so.
        field.stray = field.quoted ? after !== "" : after.includes('"');
        field.text += after;
        fields.push(field);
        if (text[at] === delimiter) {
          at++;
        } else {
          done = true;
          if (text[at] === "\n") {
            at++;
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

  // The dialect as import finds it in the first records: the delimiter
  // under which each of them splits cleanly into one count of fields, more
  // than one (',' when none does; undecided when several do); the decimal
  // mark ',' where cells are digits, ',' and digits and none are so with a
  // point (undecided when both are there).
  function sniff(text) {
    const fitting = DELIMITERS.filter((delimiter) => {
      const read = records(text, delimiter, SNIFFED_RECORDS);
      if (read.length === 0 || read.some((r) => r.some((f) => f.stray))) return false;
      return read[0].length >= 2 && read.every((r) => r.length === read[0].length);
    });
    const delimiter = fitting.length === 1 ? fitting[0] : ",";
    const { decimal, undecided } = decimalFound(text, delimiter);
    return { delimiter, decimal, undecided: [...(fitting.length > 1 ? ["delimiter"] : []), ...undecided], fitting };
  }

  // The decimal mark of the first records' cells under `delimiter`.
  function decimalFound(text, delimiter) {
    const cells = records(text, delimiter, SNIFFED_RECORDS).slice(1).flat().map((f) => f.text);
    const point = cells.some((c) => decimalWith(c, "."));
    const comma = cells.some((c) => decimalWith(c, ","));
    return { decimal: comma && !point ? "," : ".", undecided: point && comma ? ["decimal"] : [] };
  }

  // Digits, `mark`, digits, a sign first allowed: a number with that mark.
  function decimalWith(text, mark) {
    const unsigned = /^[-+]/.test(text) ? text.slice(1) : text;
    const at = unsigned.indexOf(mark);
    if (at <= 0 || at === unsigned.length - 1) return false;
    return /^\d+$/.test(unsigned.slice(0, at)) && /^\d+$/.test(unsigned.slice(at + 1));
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
    // A long table: a column naming each value's column and a column of
    // the values.
    const variable = named(/^(variable|taxon|taxa|species|name|label|column|parameter|element)$/i);
    const value = named(/^(value|values|count|counts|abundance|percent|pct|rel_abund|relative_abundance)$/i);
    const long = IMPORT_TAKES.longLayout && variable >= 0 && value >= 0 && variable !== depth && value !== depth &&
                 columns[value].numbers;
    return {
      encoding: (IMPORT_TAKES.inputEncoding && dialect.encoding) || "utf-8",
      layout: long ? "long" : "wide",
      variable: long ? columns[variable].name : "",
      value: long ? columns[value].name : "",
      delimiter: dialect.delimiter,
      decimal: dialect.decimal,
      undecided: dialect.undecided || [],
      depth: depth >= 0 ? columns[depth].name : "",
      scale,
      id: "",
      columns: columns.map((c) => c.name).filter((_, i) => chosen[i]),
      missing: missingSeen ? "-99" : "",
      qualifier: missingSeen ? "N" : " ",
      sort: false,
      diagram: firstDiagram(),
    };
  }

  // The diagram's own choices, as cmndata diagram draws without options;
  // zones null: the strat file of the table's name when one is open.
  const firstDiagram = () => ({
    widths: "range", style: "line", styles: {}, exaggerate: "", zones: null, age: "", labels: "90", italic: false, depthLabel: "",
  });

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
    if (choices.layout === "long") return [];
    return header.filter((name) => name !== "" && name !== choices.depth && name !== choices.id);
  }

  // The command line of `cmndata import` for the choices: each choice its
  // own options, in the order of the form, so that each control can show
  // its part.
  function choiceArgs(header, choices, found = choices) {
    const parts = {};
    const long = choices.layout === "long";
    parts.encoding = choices.encoding && choices.encoding !== "utf-8" ? ["--input-encoding", choices.encoding] : [];
    parts.layout = long ? ["--layout", "long"] : [];
    parts.variable = long && choices.variable ? ["--variable", choices.variable] : [];
    parts.value = long && choices.value ? ["--value", choices.value] : [];
    // Import finds the dialect itself; it is told where it would find
    // another than the one chosen, or none, and wherever the choice is not
    // the default, so that the line says what it reads.
    const undecided = choices.undecided || [];
    const told = (what, usual) => choices[what] !== usual || choices[what] !== found[what] || undecided.includes(what);
    parts.delimiter = !told("delimiter", ",") ? [] : choices.delimiter === "\t" ? ["--tsv"] : ["--delimiter", choices.delimiter];
    parts.decimal = told("decimal", ".") ? ["--decimal", choices.decimal] : [];
    parts.depth = choices.depth ? [long ? "--depth" : "--position", choices.depth] : [];
    parts.scale = choices.depth && choices.scale.trim() ? ["--scale", choices.scale.trim()] : [];
    parts.id = choices.id ? ["--id", choices.id] : [];
    const all = candidates(header, choices);
    const taken = all.filter((name) => choices.columns.includes(name));
    // None chosen is import's own default, every column, as the form says.
    const every = taken.length === all.length || taken.length === 0;
    parts.columns = every || long ? [] : ["--columns", taken.map((name) => columnWord(header, name)).join(",")];
    const qualifier = choices.qualifier && choices.qualifier !== " " ? `,${choices.qualifier}` : "";
    parts.missing = choices.missing.trim() ? ["--missing", `${choices.missing.trim()}${qualifier}`] : [];
    parts.sort = choices.sort ? ["--sort"] : [];
    return parts;
  }

  const WIDTHS = [["range", "range: each strip spans its column's values"],
                  ["percent", "percent: one scale, each strip as wide as its largest value"],
                  ["equal", "equal: each strip as wide, from 0"]];
  const STYLES = ["line", "silhouette", "bars", "points"];

  // A file name as an operand of a command line: never read as an option.
  const operand = (name) => (name.startsWith("-") ? `./${name}` : name);

  // Whether --style can name the column apart: its list splits at ',' and
  // ';', its names and styles at '=', and trims the names.
  const stylable = (name) => name !== "" && name.trim() === name && !/[,;=]/.test(name);

  // The command line of `cmndata diagram` drawing the table itself with the
  // choices: the table read as import reads it (its dialect, depth column,
  // columns, row order), and the diagram's own options. zones is the strat
  // file chosen (or "coniss", or ""), resolved by the page.
  function diagramParts(header, choices, found = choices, zones = "") {
    const d = choices.diagram;
    const table = choiceArgs(header, choices, found);
    const parts = {};
    // The table's own encoding: diagram's --encoding, as its input is a table.
    parts.encoding = choices.encoding && choices.encoding !== "utf-8" ? ["--encoding", choices.encoding] : [];
    parts.delimiter = table.delimiter[0] === "--tsv" ? ["--delimiter", "\\t"] : table.delimiter;
    parts.decimal = table.decimal;
    parts.depth = choices.depth ? ["--depth", choices.depth] : [];
    // An age column the form no longer offers (it became the depth, the
    // table is long) is none.
    const named = d.age.startsWith("column:") ? d.age.slice("column:".length) : "";
    const ageColumn = choices.layout !== "long" && named !== choices.depth && header.includes(named) ? named : "";
    // What diagram takes unless told: every column but the depth and R's
    // row names; the form's columns are the data, its identifier none.
    const all = header.filter((name) => name !== "" && name !== choices.depth);
    const chosen = choices.columns.length ? choices.columns : candidates(header, choices);
    const taken = all.filter((name) => chosen.includes(name) || name === ageColumn);
    parts.columns = taken.length === all.length ? [] : ["--columns", taken.map((name) => columnWord(header, name)).join(",")];
    parts.sort = choices.sort ? ["--sort"] : [];
    parts.widths = d.widths !== "range" ? ["--widths", d.widths] : [];
    // A long table's columns are its data set's, named by no header.
    const drawn = new Set(choices.layout === "long" ? [] : taken.filter((name) => name !== ageColumn && stylable(name)));
    const styles = d.style !== "line" ? [d.style] : [];
    for (const style of STYLES) {
      const names = Object.keys(d.styles).filter((name) => drawn.has(name) && d.styles[name] === style && style !== d.style);
      if (names.length) styles.push(`${names.join(",")}=${style}`);
    }
    parts.style = styles.length ? ["--style", styles.join(";")] : [];
    parts.exaggerate = d.exaggerate.trim() ? ["--exaggerate", d.exaggerate.trim()] : [];
    parts.zones = zones ? ["--zones", zones === "coniss" ? zones : operand(zones)] : [];
    parts.age = ageColumn ? ["--age", ageColumn]
      : d.age.startsWith("table:") ? ["--age-table", operand(d.age.slice("table:".length))] : [];
    parts.labels = d.labels === "45" ? ["--labels", "45"] : [];
    parts.italic = d.italic ? ["--italic"] : [];
    parts.depthLabel = d.depthLabel.trim() ? ["--depth-label", d.depthLabel.trim()] : [];
    return parts;
  }

  // The drawn columns of the diagram, for a style of their own.
  function diagramColumns(header, choices) {
    const parts = diagramParts(header, choices);
    const ageColumn = parts.age[0] === "--age" ? parts.age[1] : "";
    const chosen = choices.columns.length ? choices.columns : candidates(header, choices);
    return header.filter((name) => name !== "" && name !== choices.depth && name !== ageColumn && chosen.includes(name));
  }

  // A word as a POSIX shell reads it back.
  function shellWord(word) {
    if (/^[A-Za-z0-9_.,:+@%/=-]+$/.test(word)) return word;
    return `'${word.replace(/'/g, "'\\''")}'`;
  }

  const shellLine = (words) => words.map(shellWord).join(" ");

  globalThis.cmnTables = Object.freeze({
    IMPORT_TAKES, DRAWN_COLUMNS, DATA_SET_COLUMNS, QUALIFIERS, ENCODINGS, decode, records, sniff, decimalFound, preview, firstChoices, candidates, choiceArgs, shellLine,
    WIDTHS, STYLES, operand, stylable, firstDiagram, diagramParts, diagramColumns,
  });
})();
