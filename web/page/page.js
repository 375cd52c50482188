// The page: what is opened, which program runs on it (through cmn.run, in
// the worker), and what is shown and offered for download. Every run goes
// through one queue, so the page stays responsive and the order of the
// results is the order of the files.

(function () {
  "use strict";

  const $ = (id) => document.getElementById(id);
  const ascii = new TextEncoder();
  const utf8 = new TextDecoder();

  // Every file opened, by name; a file opened again replaces the earlier one.
  const opened = new Map();
  // One entry per input that is drawn, by the input's name.
  const items = new Map();
  const progress = { total: 0, done: 0 };
  let queue = Promise.resolve();

  const KINDS = {
    str: "strat",
    json: "descriptor",
    csv: "table",
    tsv: "table",
    txt: "table",
    cmn: "communications",
    plt: "plot",
  };
  const kindOf = (name) => KINDS[extension(name).toLowerCase()] || "dataset";
  const isDrawn = (name) => !["strat", "descriptor"].includes(kindOf(name));

  function extension(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(dot + 1) : "";
  }

  // The name without its extension, as the programs name their outputs.
  function stem(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(0, dot) : name;
  }

  // The opened file named like `name` with extension `ext`: that exact name
  // first, then the same name in any case.
  function companion(name, ext) {
    const wanted = `${stem(name)}.${ext}`;
    if (opened.has(wanted)) return wanted;
    for (const other of opened.keys()) if (other.toLowerCase() === wanted.toLowerCase()) return other;
    return null;
  }

  // A file name as an operand of a command line: never read as an option
  // or as standard input.
  const operand = (name) => (name.startsWith("-") ? `./${name}` : name);
  // A file's place in cmn.run's files: "-" there is standard input.
  const laid = (name) => `./${name}`;

  // The plotting area as typed, for the programs to judge (an empty field is
  // their default), and the code page.
  function settings() {
    const typed = (id, fallback) => $(id).value.trim() || fallback;
    return { width: typed("page-width", "10"), height: typed("page-height", "12"), codePage: $("code-page").value };
  }

  // ---- Runs ---------------------------------------------------------------

  // A run that failed: the program's own words and the command line, which
  // the page puts in its own words (explain, below).
  class RunFailed extends Error {
    constructor(program, args, said, missing = null) {
      super(said);
      this.program = program;
      this.args = args;
      this.missing = missing;
    }
  }

  // What a program said when it failed: its standard error, or else the last
  // lines of its transcript (cmnmake and cmnplot report on standard output).
  function complaint(program, result) {
    const said = utf8.decode(result.stderr).trim();
    if (said) return said;
    const lines = utf8.decode(result.stdout).split(/\r?\n/)
      .map((line) => line.slice(line.lastIndexOf("\r") + 1).trim()).filter(Boolean);
    return `${program}: ${lines.slice(-4).join(" / ") || `ended with status ${result.status}`}`;
  }

  // Everything a program said, for a run that ended well without its output.
  function transcript(program, result) {
    const said = [utf8.decode(result.stdout), utf8.decode(result.stderr)].map((t) => t.trim()).filter(Boolean).join("\n");
    return said || `${program}: ended with status 0 and said nothing`;
  }

  // One run; a failed one throws with the program's own message, after
  // keeping what it wrote (an export keeps the rows before the damage). A
  // run that ends well without an output it was asked for failed too.
  async function run(program, args, files, keep = []) {
    const result = await cmn.run(program, args, files);
    for (const [name, as] of keep) {
      if (result.files[name]) this.into.set(as || name, result.files[name]);
    }
    if (result.status !== 0) throw new RunFailed(program, args, complaint(program, result));
    const missing = keep.find(([name]) => !result.files[name]);
    if (missing !== undefined) throw new RunFailed(program, args, transcript(program, result), missing[1] || missing[0]);
    this.warnings.push(...warningsOf(program, args, result));
    return result;
  }

  // The folder cmndata plot writes into, beside the input.
  const DRAWN = ".drawn";

  // Standard input with one answer a line.
  const answers = (...lines) => ascii.encode(lines.map((line) => `${line}\n`).join(""));

  // The work on one input: steps in order, each a run or two. A step that
  // fails says why and the ones after it still go: a damaged data set has no
  // drawing, but it has its info and the rows before the damage.
  class Work {
    constructor(name) {
      this.name = name;
      this.into = new Map();  // the outputs, by name
      this.svg = null;        // the drawing among them
      this.info = "";
      this.made = null;       // the data set a table became
      this.warnings = [];     // what the runs that went well warned of
      this.run = run.bind(this);
    }

    input(name) {
      return this.into.get(name) || opened.get(name);
    }

    // The drawing of a plot file in the chosen code page.
    async drawing(plotName) {
      const svgName = `${stem(plotName)}.svg`;
      await this.run("cmnview", ["--encoding", settings().codePage, "-o", operand(svgName), operand(plotName)],
                     { [laid(plotName)]: this.input(plotName) }, [[svgName]]);
      this.svg = svgName;
    }

    async plotterFile(plotName) {
      if (!this.into.has(plotName) && !opened.has(plotName)) return;
      const hpglName = `${stem(plotName)}.hpgl`;
      await this.run("cmnview", ["--encoding", settings().codePage, "-f", "hpgl", "-o", operand(hpglName), operand(plotName)],
                     { [laid(plotName)]: this.input(plotName) }, [[hpglName]]);
    }

    // cmndata plot: the communications file, the plot file and the drawing,
    // as cmnmake, cmnplot and cmnview make them; another code page than the
    // first is drawn again by cmnview.
    async plotDataSet(name) {
      if (!this.input(name)) return;
      const { width, height, codePage } = settings();
      const strat = companion(name, "STR");
      const files = { [laid(name)]: this.input(name) };
      const args = ["plot", operand(name), "-o", DRAWN, "--page", `${width},${height}`, "--keep"];
      if (strat && strat !== name) {
        files[laid(strat)] = opened.get(strat);
        args.push("--strat", operand(strat));
      }
      const cmnName = `${stem(name)}.CMN`;
      const plotName = `${stem(name)}.PLT`;
      const svgName = `${stem(name)}.svg`;
      await this.run("cmndata", args, files, [cmnName, plotName, svgName].map((n) => [`${DRAWN}/${n}`, n]));
      if (codePage === "cp437") this.svg = svgName;
      else await this.drawing(plotName);
    }

    // cmnplot answered as a person would: the communications file, the
    // strat file or none, the plot file, the plotting area. An answer is
    // never an option, so the names go as they are.
    async plotCommunications(name) {
      const { width, height } = settings();
      const strat = companion(name, "STR");
      const plotName = `${stem(name)}.PLT`;
      const files = { [laid(name)]: this.input(name), "-": answers(name, strat || "", plotName, `${width},${height}`) };
      if (strat) files[laid(strat)] = opened.get(strat);
      await this.run("cmnplot", [], files, [[plotName]]);
      await this.drawing(plotName);
    }

    async describe(name) {
      if (!this.input(name)) return;
      const args = ["info", "--encoding", settings().codePage, operand(name)];
      const result = await cmn.run("cmndata", args, { [laid(name)]: this.input(name) });
      this.info = utf8.decode(result.stdout);
      if (result.status !== 0) throw new RunFailed("cmndata", args, complaint("cmndata", result));
    }

    async exportTable(name) {
      if (!this.input(name)) return;
      const csvName = `${stem(name)}.csv`;
      const metaName = `${stem(name)}.json`;
      await this.run("cmndata", ["export", operand(name), "-o", operand(csvName), "--meta", operand(metaName), "--encoding",
                                 settings().codePage],
                     { [laid(name)]: this.input(name) }, [[csvName], [metaName]]);
    }

    // A table to a data set: with its descriptor, the descriptor's code page
    // and dialect, and nothing of the page's; without one, the form's
    // choices.
    async importTable(name) {
      const dataSet = `${stem(name)}.SET`;
      const meta = companion(name, "json");
      const files = { [laid(name)]: opened.get(name) };
      let args;
      if (meta) {
        files[laid(meta)] = opened.get(meta);
        args = ["import", operand(name), "-o", operand(dataSet), "--meta", operand(meta)];
      } else {
        args = tableForm(name).importArgs();
      }
      await this.run("cmndata", args, files, [[dataSet]]);
      this.made = dataSet;
      return dataSet;
    }
  }

  // For each kind of input, the steps: the first makes the drawing, shown
  // as soon as it is there.
  const ROADS = {
    dataset: (work) => [
      () => work.plotDataSet(work.name),
      () => work.plotterFile(`${stem(work.name)}.PLT`),
      () => work.describe(work.name),
      () => work.exportTable(work.name),
    ],
    communications: (work) => [
      () => work.plotCommunications(work.name),
      () => work.plotterFile(`${stem(work.name)}.PLT`),
      () => work.describe(work.name),
      () => work.exportTable(work.name),
    ],
    plot: (work) => [() => work.drawing(work.name), () => work.plotterFile(work.name)],
    table: (work) => {
      const dataSet = `${stem(work.name)}.SET`;
      return [
        () => work.importTable(work.name),
        () => work.plotDataSet(dataSet),
        () => work.plotterFile(`${stem(dataSet)}.PLT`),
        () => work.describe(dataSet),
      ];
    },
  };

  // ---- A table's preview and form -----------------------------------------

  const T = globalThis.cmnTables;
  // The choices made for a header, by the header, while the page is open:
  // a table opened again, or another of the same columns, gets them back.
  const remembered = new Map();
  // The form of each table opened without its descriptor, by its name.
  const forms = new Map();

  const headerKey = (header) => JSON.stringify(header);

  const DELIMITER_TEXT = { ",": "comma ','", ";": "semicolon ';'", "\t": "tab" };

  function option(value, text, selected) {
    const made = element("option", null, text);
    made.value = value;
    made.selected = selected;
    return made;
  }

  // One control of the form with the options it stands for beside it.
  function control(label, input, part) {
    const row = element("div", "choice");
    const caption = element("label", null, label);
    caption.append(" ", input);
    const code = element("code", "part");
    code.dataset.part = part;
    row.append(caption, code);
    return row;
  }

  class TableForm {
    constructor(name) {
      this.name = name;
      this.element = element("form", "table-form");
      this.element.addEventListener("submit", (event) => {
        event.preventDefault();
        this.remember();
        schedule([this.name], performance.now());
      });
      // Enter in a field of the diagram draws it, and makes no data set.
      this.element.addEventListener("keydown", (event) => {
        if (event.key !== "Enter" || event.target.dataset.diagram === undefined || event.target.tagName !== "INPUT") return;
        event.preventDefault();
        event.target.dispatchEvent(new Event("change", { bubbles: true }));
      });
      this.element.addEventListener("input", (event) => this.changed(event.target, event.type));
      this.element.addEventListener("change", (event) => this.changed(event.target, event.type));
      this.bytes = opened.get(name);
      this.load();
    }

    // Reads the table again (it may have been opened again) and builds the
    // form for its header: the choices remembered for that header, or the
    // page's first guess.
    load(dialect = null) {
      const { text, encoding } = T.decode(opened.get(this.name), dialect ? dialect.encoding : null);
      this.text = text;
      this.found = { ...T.sniff(text), encoding };
      const used = dialect || this.found;
      this.seen = T.preview(text, used);
      const header = this.seen.header;
      const back = remembered.get(headerKey(header));
      const same = (a, b) => a.delimiter === b.delimiter && a.decimal === b.decimal && a.encoding === b.encoding;
      this.choices = back && (!dialect || same(back, used)) ? structuredClone(back) : T.firstChoices(this.seen, used);
      this.build();
    }

    remember() {
      remembered.set(headerKey(this.seen.header), structuredClone(this.choices));
    }

    build() {
      const { header, rows } = this.seen;
      const c = this.choices;
      const form = this.element;
      form.replaceChildren();
      const { fitting, undecided } = this.found;
      const between = undecided.includes("delimiter")
        ? `${fitting.map((d) => DELIMITER_TEXT[d]).join(" and ")} split its lines alike (choose the Delimiter)`
        : `${DELIMITER_TEXT[this.found.delimiter]} between fields`;
      const mark = undecided.includes("decimal") ? "numbers with a point and with a comma (choose the Decimal mark)"
        : `decimal mark '${this.found.decimal}'`;
      const found = `${between}, ${mark}`;
      const encodingName = new Map(T.ENCODINGS).get(this.found.encoding);
      form.append(element("p", "dialect", `Found in its first lines: ${found}; ${header.length} columns; the text is ${encodingName}.`));

      const table = element("table", "preview");
      const head = element("tr");
      for (const name of header) head.append(element("th", null, name === "" ? "(no name)" : name));
      table.append(head);
      for (const row of rows) {
        const line = element("tr");
        for (let i = 0; i < Math.max(header.length, row.length); i++) line.append(element("td", null, row[i] ?? ""));
        table.append(line);
      }
      const scroll = element("div", "preview-scroll");
      scroll.append(table);
      form.append(scroll);

      const choices = element("fieldset", "choices");
      choices.append(element("legend", null, "What import needs"));
      const select = (name, values, chosen) => {
        const made = element("select");
        made.name = name;
        for (const [value, text] of values) made.append(option(value, text, value === chosen));
        return made;
      };
      const input = (name, value, size) => {
        const made = element("input");
        made.name = name;
        made.value = value;
        made.size = size;
        return made;
      };
      const named = header.filter((n) => n !== "");
      const long = c.layout === "long";
      const columnChoice = (name, none, chosen) => select(name, [["", none], ...named.map((n) => [n, n])], chosen);
      if (T.IMPORT_TAKES.inputEncoding) {
        choices.append(control("The table's encoding", select("encoding", T.ENCODINGS, c.encoding), "encoding"));
      }
      if (T.IMPORT_TAKES.longLayout) {
        const layouts = [["wide", "wide: a line per depth"], ["long", "long: a line per value"]];
        choices.append(control("Layout", select("layout", layouts, c.layout), "layout"));
      }
      choices.append(
        control("Delimiter", select("delimiter", Object.entries(DELIMITER_TEXT), c.delimiter), "delimiter"),
        control("Decimal mark", select("decimal", [[".", "point '.'"], [",", "comma ','"]], c.decimal), "decimal"),
        control("Depth column", columnChoice("depth", long ? "choose one" : "none: every row at position 0", c.depth), "depth"),
        control("Scale (the depth times this is the position, 0 to 9999)", input("scale", c.scale, 6), "scale"),
      );
      if (long) {
        choices.append(
          control("Column naming each value's column", columnChoice("variable", "choose one", c.variable), "variable"),
          control("Column of the values", columnChoice("value", "choose one", c.value), "value"),
        );
      }
      choices.append(
        control(long ? "Identifier column (keeps cores apart)" : "Identifier column", columnChoice("id", "none", c.id), "id"),
        control("Missing value", input("missing", c.missing, 6), "missing"),
        control("its qualifier", select("qualifier", T.QUALIFIERS.map((q) => [q, q === " " ? "blank" : q]), c.qualifier), "missing"),
        control("Rows in depth order", Object.assign(element("input"), { type: "checkbox", name: "sort", checked: c.sort }), "sort"),
      );
      const columns = element("fieldset", "columns");
      columns.hidden = long;
      columns.append(element("legend"));
      for (const name of T.candidates(header, c)) {
        const box = Object.assign(element("input"), { type: "checkbox", name: "column", value: name, checked: c.columns.includes(name) });
        const label = element("label");
        label.append(box, ` ${name}`);
        columns.append(label);
      }
      const columnsCode = element("code", "part");
      columnsCode.dataset.part = "columns";
      columns.append(columnsCode);
      choices.append(columns);
      form.append(choices);

      const command = element("p", "command-line");
      command.append("The command line: ", element("code", "command"));
      form.append(command, Object.assign(element("button", null, "Make the data set"), { type: "submit" }), this.diagramChoices());
      this.show();
    }

    // The diagram's own options: a diagram of the table, and nothing of
    // the data set.
    diagramChoices() {
      const d = this.choices.diagram;
      const { header } = this.seen;
      const set = element("fieldset", "choices diagram-choices");
      set.append(element("legend", null, this.meta === undefined ? "The diagram, drawn from the table as it is read above" : "The diagram"));
      const choice = (label, input, part) => {
        input.dataset.diagram = input.name;
        input.name = `diagram-${input.name}`;
        const row = control(label, input, part);
        const code = row.querySelector("code.part");
        delete code.dataset.part;
        code.dataset.diagramPart = part;
        return row;
      };
      const select = (name, values, chosen) => {
        const made = element("select");
        made.name = name;
        for (const [value, text] of values) made.append(option(value, text, value === chosen));
        return made;
      };
      const input = (name, value, size, placeholder = "") => Object.assign(element("input"), { name, value, size, placeholder });
      const styles = T.STYLES.map((s) => [s, s]);
      if (this.choices.layout === "long") {
        set.append(element("p", "note", "A long table is drawn once it is made into a data set, from the data set: its positions are the depths."));
      }
      const strats = [...opened.keys()].filter((n) => kindOf(n) === "strat");
      const zoneChoices = [["", "none"], ...strats.map((n) => [n, `the strat file ${n}`]), ["coniss", "coniss: by constrained clustering, with its dendrogram"]];
      const ageColumns = this.choices.layout === "long" ? []
        : header.filter((n) => n !== "" && n !== this.choices.depth).map((n) => [`column:${n}`, `the column ${n}`]);
      const ageTables = [...opened.keys()].filter((n) => kindOf(n) === "table" && n !== this.name).map((n) => [`table:${n}`, `the age table ${n}`]);
      set.append(
        choice("Widths", select("widths", T.WIDTHS, d.widths), "widths"),
        choice("Style", select("style", styles, d.style), "style"),
        choice("A light silhouette behind each curve, times", input("exaggerate", d.exaggerate, 4, "none"), "exaggerate"),
        choice("Zones", select("zones", zoneChoices, this.zones()), "zones"),
        choice("Age axis", select("age", [["", "none"], ...ageColumns, ...ageTables], d.age), "age"),
        choice("Column names", select("labels", [["90", "upright, at 90°"], ["45", "at 45°"]], d.labels), "labels"),
        choice("in italics (taxa)", Object.assign(element("input"), { type: "checkbox", name: "italic", checked: d.italic }), "italic"),
        choice("Depth axis title", input("depthLabel", d.depthLabel, 16, "Depth"), "depthLabel"),
      );
      const columns = this.choices.layout === "long" ? [] : T.diagramColumns(header, this.choices);
      if (columns.length > 0) {
        const each = element("details", "styles");
        each.append(element("summary", null, "Style of each column"));
        for (const name of columns) {
          const own = select("styles", [["", `as the Style (${d.style})`], ...styles], d.styles[name] || "");
          own.dataset.column = name;
          if (!T.stylable(name)) {
            own.disabled = true;
            own.title = "A name with ',', ';' or '=', or blanks at its ends, cannot be given a style of its own.";
          }
          each.append(choice(name, own, "column"));
        }
        set.append(each);
      }
      return set;
    }

    // The strat file the diagram's zones come from, "coniss", or none: until
    // chosen, the strat file of the table's name when one is open.
    zones() {
      const chosen = this.choices.diagram.zones;
      return chosen === null ? companion(this.name, "STR") || "" : chosen;
    }

    // A diagram option changed: the drawing follows at once, except while a
    // text is being typed, which is drawn when it is done (its change).
    diagramChanged(target, type) {
      const d = this.choices.diagram;
      const what = target.dataset.diagram;
      if (what === "styles") {
        if (target.value) d.styles[target.dataset.column] = target.value;
        else delete d.styles[target.dataset.column];
      } else if (what === "italic") {
        d.italic = target.checked;
      } else {
        d[what] = target.value;
      }
      this.remember();
      const typed = target.tagName === "INPUT" && target.type !== "checkbox";
      // The Style's choices name it, and the columns are those the age is not.
      if (what === "style" || what === "age") this.rebuildDiagram();
      this.show(!typed || type === "change");
    }

    // The diagram's choices made again: the files open may have changed.
    rebuildDiagram() {
      const open = this.element.querySelector("details.styles")?.open;
      this.element.querySelector("fieldset.diagram-choices")?.replaceWith(this.diagramChoices());
      if (open) this.element.querySelector("details.styles").open = true;
    }

    changed(target, type) {
      if (target.dataset.diagram !== undefined) {
        this.diagramChanged(target, type);
        return;
      }
      const c = this.choices;
      if (target.name === "delimiter" || target.name === "decimal" || target.name === "encoding") {
        const dialect = { delimiter: c.delimiter, decimal: c.decimal, encoding: c.encoding, undecided: this.found.undecided,
                          [target.name]: target.value };
        // The decimal mark as the cells show it under another delimiter.
        if (target.name === "delimiter") {
          const found = T.decimalFound(this.text, dialect.delimiter);
          dialect.decimal = found.decimal;
          dialect.undecided = [...this.found.undecided.filter((u) => u !== "decimal"), ...found.undecided];
        }
        this.load(dialect);
        return;
      }
      if (target.name === "column") {
        c.columns = [...this.element.querySelectorAll('input[name="column"]')].filter((b) => b.checked).map((b) => b.value);
      } else if (target.name === "sort") {
        c.sort = target.checked;
      } else if (target.name in c) {
        c[target.name] = target.value;
        if (["depth", "id", "layout", "variable", "value"].includes(target.name)) {
          // The depth and the identifier are no data columns.
          c.columns = c.columns.filter((n) => n !== c.depth && n !== c.id);
          this.build();
          return;
        }
      }
      this.show();
    }

    // What each choice stands for on the command line, and the whole line;
    // the diagram's too, drawn again when `draw` and its line is another.
    show(draw = true) {
      const parts = T.choiceArgs(this.seen.header, this.choices, this.found);
      for (const code of this.element.querySelectorAll("code.part[data-part]")) {
        const words = parts[code.dataset.part];
        code.textContent = words.length ? T.shellLine(words) : "";
      }
      const chosen = this.choices.columns.length;
      const legend = this.element.querySelector(".columns legend");
      legend.textContent = `Columns: ${chosen || "none"} chosen${chosen ? "" : ", so import takes every one"}. The drawing takes at most ${T.DRAWN_COLUMNS}, as cmnplot, the old road, draws; the data set holds up to ${T.DATA_SET_COLUMNS}.`;
      legend.classList.toggle("over", chosen > T.DRAWN_COLUMNS);
      const args = this.importArgs();
      const code = this.element.querySelector("code.command");
      code.textContent = T.shellLine(["cmndata", ...args]);
      code.dataset.args = JSON.stringify(args);
      showDiagram(this, draw);
    }

    importArgs() {
      const parts = T.choiceArgs(this.seen.header, this.choices, this.found);
      const { codePage } = settings();
      return ["import", operand(this.name), "-o", operand(`${stem(this.name)}.SET`), ...parts.encoding, ...parts.layout,
              ...parts.delimiter, ...parts.decimal, ...(codePage === "cp437" ? [] : ["--encoding", codePage]), ...parts.depth,
              ...parts.scale, ...parts.variable, ...parts.value, ...parts.id, ...parts.columns, ...parts.missing, ...parts.sort];
    }
  }

  // ---- The diagram of a table ---------------------------------------------

  // The diagram of each table with a form, by the table's name.
  const diagrams = new Map();

  // The options of the diagram in the order of its form: those that read
  // a table, then its own.
  const DIAGRAM_OWN_PARTS = ["widths", "style", "exaggerate", "zones", "age", "labels", "italic", "depthLabel"];
  const DIAGRAM_PARTS = ["encoding", "delimiter", "decimal", "depth", "columns", "sort", ...DIAGRAM_OWN_PARTS];

  // cmndata diagram on the table itself, drawn again as the form's choices
  // change: one run at a time, and a run whose choices were changed while
  // it ran is not shown; the newest choices are drawn after it.
  class Diagram {
    constructor(form) {
      this.form = form;
      this.name = form.name;
      this.output = `${stem(this.name)}.diagram.svg`;
      this.element = element("section", "diagram");
      const state = this.element.dataset;
      state.state = "waiting";
      // How many runs were started and how many shown: a test waits for
      // the drawing of the line shown (data-shown-args).
      state.started = "0";
      state.shown = "0";
      const command = element("p", "command-line");
      command.append("The diagram's command line: ", element("code", "diagram-command"));
      this.element.append(element("h3", null, "Strip diagram"), command, element("div", "diagram-message"), element("ul", "diagram-notes"),
                          element("figure", "diagram-drawing"), element("ul", "diagram-downloads"));
      this.generation = 0;
      this.drawn = null;  // what the newest run was asked: its arguments and files
      this.running = false;
      this.bytes = null;
      this.url = null;
    }

    // The run for the choices as they stand, or null when there is none
    // yet (a long table not yet made into a data set).
    request() {
      const { form } = this;
      const c = form.choices;
      const zones = form.zones();
      const parts = T.diagramParts(form.seen.header, c, form.found, zones);
      const files = {};
      let args;
      if (c.layout === "long") {
        const dataSet = `${stem(this.name)}.SET`;
        const made = items.get(this.name)?.outputs.get(dataSet);
        if (!made) return null;
        files[laid(dataSet)] = made;
        const { codePage } = settings();
        const gaps = c.missing.trim() && c.qualifier !== " " ? ["--gaps", c.qualifier] : [];
        args = ["diagram", operand(dataSet), "-o", operand(this.output), ...(codePage === "cp437" ? [] : ["--encoding", codePage]),
                ...gaps, ...DIAGRAM_OWN_PARTS.flatMap((p) => parts[p])];
      } else if (c.layout === "own") {
        // A data set's labels in the page's code page; a table with its
        // descriptor as the descriptor says.
        files[laid(this.name)] = opened.get(this.name);
        const { codePage } = settings();
        const meta = form.meta ? ["--meta", operand(form.meta)] : [];
        if (form.meta) files[laid(form.meta)] = opened.get(form.meta);
        const encoding = form.meta || codePage === "cp437" ? [] : ["--encoding", codePage];
        args = ["diagram", operand(this.name), ...meta, "-o", operand(this.output), ...encoding, ...DIAGRAM_OWN_PARTS.flatMap((p) => parts[p])];
      } else {
        files[laid(this.name)] = opened.get(this.name);
        args = ["diagram", operand(this.name), "-o", operand(this.output), ...DIAGRAM_PARTS.flatMap((p) => parts[p])];
      }
      if (zones && zones !== "coniss") files[laid(zones)] = opened.get(zones);
      if (c.diagram.age.startsWith("table:")) {
        const ages = c.diagram.age.slice("table:".length);
        files[laid(ages)] = opened.get(ages);
      }
      return { args, files };
    }

    // The choices changed: the command line says so at once, and the
    // drawing follows when `draw` and the run would be another.
    changed(draw = true) {
      const asked = this.request();
      const code = this.element.querySelector("code.diagram-command");
      code.textContent = asked ? T.shellLine(["cmndata", ...asked.args]) : "";
      code.dataset.args = asked ? JSON.stringify(asked.args) : "null";
      if (asked === null) {
        this.generation += 1;
        this.clear();
        this.element.dataset.state = "waiting";
        this.element.querySelector(".diagram-message").replaceChildren(element("p", "note", "Make the data set to draw its diagram."));
        return;
      }
      if (!draw) return;
      const same = (a, b) => a !== null && JSON.stringify(a.args) === JSON.stringify(b.args) &&
        Object.keys(a.files).length === Object.keys(b.files).length && Object.entries(a.files).every(([n, bytes]) => b.files[n] === bytes);
      if (same(this.drawn, asked)) return;
      this.drawn = asked;
      this.generation += 1;
      if (!this.running) this.draw();
    }

    async draw() {
      this.running = true;
      const state = this.element.dataset;
      let generation;
      do {
        generation = this.generation;
        state.state = "working";
        const { args, files } = this.drawn;
        state.started = String(Number(state.started) + 1);
        let outcome;
        try {
          outcome = { result: await cmn.run("cmndata", args, files) };
        } catch (error) {
          outcome = { error };
        }
        if (generation === this.generation) await this.show(args, outcome);
      } while (generation !== this.generation);
      this.running = false;
    }

    clear() {
      if (this.url) URL.revokeObjectURL(this.url);
      this.url = null;
      this.bytes = null;
      for (const part of [".diagram-message", ".diagram-notes", ".diagram-drawing", ".diagram-downloads"]) this.element.querySelector(part).replaceChildren();
    }

    async show(args, { result, error }) {
      this.clear();
      const at = (part) => this.element.querySelector(part);
      let failure = error || null;
      if (!failure && result.status !== 0) failure = new RunFailed("cmndata", args, complaint("cmndata", result));
      if (!failure && !result.files[this.output]) {
        failure = new RunFailed("cmndata", args, transcript("cmndata", result), this.output);
      }
      if (!failure) {
        this.bytes = result.files[this.output];
        this.url = URL.createObjectURL(new Blob([this.bytes], { type: "image/svg+xml" }));
        const image = element("img");
        image.alt = `${this.name}, its strip diagram`;
        image.src = this.url;
        at(".diagram-drawing").replaceChildren(image);
        const link = element("a", null, this.output);
        link.download = this.output;
        link.href = this.url;
        const entry = element("li");
        entry.append(link, ` ${size(this.bytes.length)}`);
        at(".diagram-downloads").append(entry);
        const warnings = warningsOf("cmndata", args, result);
        for (const warning of warnings) at(".diagram-notes").append(element("li", null, inPageWords(warning.line, true)));
        if (warnings.length > 0) {
          const entry = element("li");
          entry.append(commandLine("cmndata", args, warnings.map((w) => w.line).join("\n")));
          at(".diagram-notes").append(entry);
        }
        await image.decode().catch((e) => {
          failure = e;
        });
      }
      if (failure) at(".diagram-message").append(explained(failure, true));
      this.element.dataset.shownArgs = JSON.stringify(args);
      this.element.dataset.shown = String(Number(this.element.dataset.shown) + 1);
      this.element.dataset.state = failure ? "failed" : "done";
    }
  }

  // What each of the diagram's choices stands for, and its drawing again
  // when `draw` and the line is another.
  function showDiagram(form, draw) {
    const parts = T.diagramParts(form.seen.header, form.choices, form.found, form.zones());
    for (const part of form.element.querySelectorAll("code.part[data-diagram-part]")) {
      const words = parts[part.dataset.diagramPart];
      part.textContent = words?.length ? T.shellLine(words) : "";
    }
    const diagram = diagrams.get(form.name);
    if (diagram && diagram.form === form) diagram.changed(draw);
  }

  // The diagram's form of a data set, or of a table with its descriptor,
  // whose depth and columns are their own: only the diagram's options.
  class DiagramForm {
    constructor(name, meta) {
      this.name = name;
      this.meta = meta;  // the descriptor's name, or null
      this.seen = { header: [] };
      this.choices = {
        encoding: "utf-8", layout: "own", delimiter: ",", decimal: ".", undecided: [], depth: "", scale: "", id: "", columns: [],
        missing: "", qualifier: " ", sort: false, diagram: T.firstDiagram(),
      };
      this.found = this.choices;
      this.element = element("form", "diagram-form");
      this.element.addEventListener("submit", (event) => event.preventDefault());
      this.element.addEventListener("keydown", (event) => {
        if (event.key !== "Enter" || event.target.tagName !== "INPUT") return;
        event.preventDefault();
        event.target.dispatchEvent(new Event("change", { bubbles: true }));
      });
      for (const type of ["input", "change"]) {
        this.element.addEventListener(type, (event) => {
          if (event.target.dataset.diagram !== undefined) this.diagramChanged(event.target, event.type);
        });
      }
      this.element.append(this.diagramChoices());
    }

    // Its choices are its own: no header to keep them for.
    remember() {}

    show(draw = true) {
      showDiagram(this, draw);
    }
  }
  for (const method of ["diagramChoices", "zones", "diagramChanged", "rebuildDiagram"]) {
    DiagramForm.prototype[method] = TableForm.prototype[method];
  }

  // The form of a table with no descriptor, made when first asked for.
  function tableForm(name) {
    let form = forms.get(name);
    if (!form) {
      form = new TableForm(name);
      forms.set(name, form);
    }
    return form;
  }

  // ---- Messages in the page's words ----------------------------------------

  // What to change in the form for what import or plot said.
  const ADVICE = [
    [/is not a number/, "Leave this column out under Columns, or take it as the Identifier column."],
    [/NA cell|empty cell|--missing/, "Give a Missing value (and its qualifier) for the empty and NA cells."],
    [/closing quote|fields|delimiter|quote/, "Check the Delimiter and the Decimal mark against the preview."],
    [/age table|ages turn back/, "Choose another Age axis: its depths and ages must both go one way."],
    [/coniss needs every cell/, "Leave the columns with gaps out under Columns, or choose other Zones."],
    [/no column to draw/, "Tick a column under Columns."],
    [/turn back/, "Tick Rows in depth order."],
    [/draws at most 32|at most 60|more than 60/, `Leave columns out under Columns: the drawing takes at most ${T.DRAWN_COLUMNS}.`],
    [/draws at most 200|hold 200|more than 32767/, "The drawing takes at most 200 rows; the data set holds them all."],
    [/would be the same label|same label|rename/, "Two columns get one 8-character label: leave one of them out under Columns."],
    [/position|depth|scale/i, "Check the Depth column and its Scale: a position is a whole number from 0 to 9999."],
    [/code page|cannot be written in/, "Choose another Code page of the texts."],
    [/not UTF-8/, "Choose the table's encoding: Windows-1252 is what Excel writes."],
  ];

  // A line of a program's message: its file, line and column, and what.
  function place(line) {
    const bare = line.replace(/^(cmn(?:make|plot|view|data): )+/, "");
    const at = /^(.+?):(\d+)(?::(\d+))?: (warning: )?(.*)$/.exec(bare);
    if (at) return { file: at[1], line: Number(at[2]), column: at[3] ? Number(at[3]) : 0, warning: Boolean(at[4]), what: at[5] };
    const named = /^([^:]+\.[A-Za-z0-9]+): (warning: )?(.*)$/.exec(bare);
    if (named) return { file: named[1], line: 0, column: 0, warning: Boolean(named[2]), what: named[3] };
    return { file: "", line: 0, column: 0, warning: /warning:/.test(bare), what: bare };
  }

  // The name of the column of a table that a line and column fall in.
  function columnAt(tableName, line, column) {
    const form = forms.get(tableName);
    if (!form || line < 1) return "";
    const lines = form.text.split("\n");
    if (line > lines.length) return "";
    const fields = T.records(lines[line - 1], form.choices.delimiter, 1)[0] || [];
    let index = -1;
    fields.forEach((field, i) => {
      if (field.column <= column) index = i;
    });
    return index >= 0 ? form.seen.header[index] ?? "" : "";
  }

  // The program's own words without its advice for the command line.
  const withoutCommandAdvice = (what) => {
    const parts = what.split(/(; |: )/);
    let kept = parts[0];
    for (let i = 1; i + 1 < parts.length; i += 2) {
      if (/--|cmndata |import |export /.test(parts[i + 1])) break;
      kept += parts[i] + parts[i + 1];
    }
    return kept;
  };

  // The form's names for the options of import, for a command line refused.
  const FORM_NAMES = [
    [/--tsv\b/g, "the Delimiter tab"],
    [/--depth-label\b/g, "the Depth axis title"],
    [/--depth\b/g, "the Depth column"],
    [/--widths\b/g, "the Widths"],
    [/--style\b/g, "the Style"],
    [/--exaggerate\b/g, "the silhouette behind each curve"],
    [/--zones coniss\b/g, "zones by clustering (coniss)"],
    [/--zones\b/g, "the Zones"],
    [/--age(-table)?\b/g, "the Age axis"],
    [/--labels\b/g, "the Column names"],
    [/--delimiter( '?([^' ]+)'?)?/g, (_, value, c) => (value ? `the Delimiter '${c}'` : "the Delimiter")],
    [/--decimal( '?([^' ]+)'?)?/g, (_, value, c) => (value ? `the Decimal mark '${c}'` : "the Decimal mark")],
    [/--position\b/g, "the Depth column"],
    [/--scale\b/g, "the Scale"],
    [/--id\b/g, "the Identifier column"],
    [/--columns\b/g, "the Columns"],
    [/--missing\b/g, "the Missing value"],
    [/--sort\b/g, "Rows in depth order"],
    [/--encoding\b/g, "the Code page of the texts"],
  ];

  const formNames = (what) => FORM_NAMES.reduce((text, [pattern, name]) => text.replace(pattern, name), what);
  const inFormNames = (what) => formNames(what).replace(/^the /, "The ");

  // One line of a program's message in the page's words.
  function inPageWords(line, withForm) {
    const p = place(line);
    let where = p.file;
    if (p.line > 0) where += `, line ${p.line}`;
    const column = withForm && p.line > 1 ? columnAt(p.file, p.line, p.column) : "";
    if (column && !p.what.includes(`column '${column}'`)) where += `, column '${column}'`;
    const kept = withoutCommandAdvice(p.what);
    const what = !withForm ? kept : p.file ? formNames(kept) : inFormNames(p.what);
    const advice = withForm && p.file ? ADVICE.find(([pattern]) => pattern.test(p.what)) : null;
    return `${where ? `${where}: ` : ""}${what}${advice ? `. ${advice[1]}` : ""}`;
  }

  // The lines of a program's message that say why it failed: the ones that
  // are no warning, else all.
  function failureLines(said) {
    const lines = said.split("\n").map((l) => l.trim()).filter((l) => l && !/^Try '.*--help'/.test(l));
    const failures = lines.filter((l) => !place(l).warning);
    return failures.length ? failures : lines;
  }

  // A failure shown: the page's words, and under "command line" the
  // command and the program's own words.
  function explained(error, withForm) {
    const box = element("div", "failure");
    if (!(error instanceof RunFailed)) {
      box.append(element("p", null, `The page failed here: ${error.message || error}`));
      return box;
    }
    const notDrawn = tooLargeToDraw(error.message, withForm);
    const text = error.missing !== null ? `${error.program} ended without writing ${error.missing}; what it said is below.`
      : notDrawn !== null ? notDrawn
        : failureLines(error.message).map((l) => inPageWords(l, withForm)).join("\n");
    box.append(element("p", null, text));
    box.append(commandLine(error.program, error.args, error.message));
    return box;
  }

  // Why a data set is not drawn when it holds more than cmnplot draws, in
  // the page's words, or null when that is not why.
  function tooLargeToDraw(said, withForm) {
    const lines = said.split("\n").filter((l) => /draws at most/.test(l));
    if (lines.length === 0) return null;
    const reasons = [...new Set(lines.map((l) => withoutCommandAdvice(place(l.trim()).what)))];
    const advice = withForm ? [...new Set(lines.map((l) => ADVICE.find(([pattern]) => pattern.test(l))).filter(Boolean).map(([, a]) => a))] : [];
    return `It is not drawn: ${reasons.join("; ")}.${advice.length ? ` ${advice.join(" ")}` : ""}`;
  }

  function commandLine(program, args, said) {
    const details = element("details", "command-line");
    details.append(element("summary", null, "command line"));
    details.append(element("pre", null, `$ ${T.shellLine([program, ...args])}\n${said}`));
    return details;
  }

  // The warnings of a run that went well, each {text, said}.
  function warningsOf(program, args, result) {
    const said = utf8.decode(result.stderr);
    return said.split("\n").filter((l) => place(l).warning).map((l) => ({ line: l.trim(), program, args }));
  }

  // ---- What is shown -------------------------------------------------------

  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  const KIND_TEXT = {
    dataset: "data set",
    communications: "communications file",
    plot: "plot file",
    table: "CSV table",
  };

  function itemFor(name) {
    let item = items.get(name);
    if (item) return item;
    const article = element("article", "item");
    article.dataset.name = name;
    const heading = element("h2", null, name);
    heading.append(" ", element("span", "kind", KIND_TEXT[kindOf(name)]));
    const body = element("div", "body");
    const figure = element("figure", "drawing");
    const side = element("div", "side");
    side.append(element("div", "message"), element("p", "uses"), element("ul", "notes"), element("ul", "downloads"),
                element("pre", "info"));
    body.append(figure, side);
    article.append(heading, element("div", "form"), element("div", "diagram-place"), body);
    $("results").append(article);
    item = { name, article, outputs: new Map(), urls: [] };
    items.set(name, item);
    return item;
  }

  function forget(item) {
    for (const url of item.urls) URL.revokeObjectURL(url);
    item.urls = [];
  }

  function objectUrl(item, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    item.urls.push(url);
    return url;
  }

  function size(bytes) {
    if (bytes < 1024) return `${bytes} bytes`;
    if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} kB`;
    return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
  }

  function showDownloads(item) {
    const list = item.article.querySelector(".downloads");
    list.replaceChildren();
    for (const [name, bytes] of item.outputs) {
      const link = element("a", null, name);
      link.download = name;
      link.href = objectUrl(item, bytes, "application/octet-stream");
      const entry = element("li");
      entry.append(link, ` ${size(bytes.length)}`);
      list.append(entry);
    }
  }

  async function showDrawing(item, svgName, openedAt) {
    const figure = item.article.querySelector(".drawing");
    const image = element("img");
    image.alt = `${item.name}, drawn`;
    image.src = objectUrl(item, item.outputs.get(svgName), "image/svg+xml");
    figure.replaceChildren(image);
    await image.decode();
    item.article.dataset.drawnMs = (performance.now() - openedAt).toFixed(1);
  }

  async function make(item, openedAt) {
    const { article } = item;
    forget(item);
    article.dataset.state = "working";
    // How many times the input was worked on: a test waits for the next.
    article.dataset.runs = String(Number(article.dataset.runs || 0) + 1);
    for (const part of [".message", ".info", ".notes"]) article.querySelector(part).replaceChildren();
    article.querySelector(".drawing").replaceChildren();
    delete article.dataset.drawnMs;
    const kind = kindOf(item.name);
    const strat = kind === "table" ? null : companion(item.name, "STR");
    const meta = kind === "table" ? companion(item.name, "json") : null;
    const withForm = kind === "table" && !meta;
    article.querySelector(".uses").textContent = strat ? `Strata from ${strat}.` : meta ? `Described by ${meta}: its code page and dialect are taken.` : "";
    const formPlace = article.querySelector(".form");
    if (withForm) {
      const form = tableForm(item.name);
      if (form.bytes !== opened.get(item.name)) {
        form.load();
        form.bytes = opened.get(item.name);
      }
      formPlace.replaceChildren(form.element);
      if (diagrams.get(item.name)?.form !== form) diagrams.set(item.name, new Diagram(form));
      article.querySelector(".diagram-place").replaceChildren(diagrams.get(item.name).element);
      // The strat files and tables it may take: others may have been opened.
      form.build();
    } else {
      formPlace.replaceChildren();
      forms.delete(item.name);
      const place = article.querySelector(".diagram-place");
      // cmndata diagram draws data sets and tables, not the plotter's files.
      if (kind === "dataset" || kind === "table") {
        let diagram = diagrams.get(item.name);
        if (!(diagram?.form instanceof DiagramForm) || diagram.form.meta !== meta) {
          diagram = new Diagram(new DiagramForm(item.name, meta));
          diagrams.set(item.name, diagram);
        }
        place.replaceChildren(diagram.form.element, diagram.element);
        diagram.form.rebuildDiagram();
        diagram.form.show();
      } else {
        place.replaceChildren();
        diagrams.delete(item.name);
      }
    }
    const work = new Work(item.name);
    item.outputs = work.into;
    const failures = [];
    let shown = false;
    for (const step of ROADS[kind](work)) {
      try {
        await step();
      } catch (error) {
        failures.push(error);
      }
      if (work.svg && !shown) {
        shown = true;
        await showDrawing(item, work.svg, openedAt).catch((error) => failures.push(error));
      }
    }
    if (withForm) {
      tableForm(item.name).remember();
      // A long table is drawn from its data set, made now.
      if (tableForm(item.name).choices.layout === "long") diagrams.get(item.name)?.changed();
    }
    article.querySelector(".info").textContent = work.info;
    const message = article.querySelector(".message");
    // A table made into a data set that cannot be drawn is made: its
    // download is there, and the reason it is not drawn.
    const made = work.made !== null && !shown;
    if (made) message.append(element("p", "made", `${work.made} is made: download it below.`));
    for (const error of failures) message.append(explained(error, withForm));
    const notes = article.querySelector(".notes");
    for (const warning of work.warnings) {
      const entry = element("li", null, inPageWords(warning.line, withForm));
      notes.append(entry);
    }
    if (work.warnings.length > 0) {
      const last = work.warnings[work.warnings.length - 1];
      const entry = element("li");
      entry.append(commandLine(last.program, last.args, work.warnings.map((w) => w.line).join("\n")));
      notes.append(entry);
    }
    article.dataset.state = failures.length === 0 ? "done" : made ? "made" : "failed";
    showDownloads(item);
  }

  function showProgress() {
    const bar = $("progress");
    bar.max = Math.max(progress.total, 1);
    bar.value = progress.done;
    $("progress-text").textContent = progress.total === 0 ? "Nothing opened yet."
      : progress.done === progress.total ? `${progress.done} of ${progress.total} done.`
        : `${progress.done} of ${progress.total} done; working…`;
    $("zip").disabled = progress.done !== progress.total || [...items.values()].every((i) => i.outputs.size === 0);
  }

  function schedule(names, openedAt) {
    if (progress.done === progress.total) {
      progress.total = 0;
      progress.done = 0;
    }
    progress.total += names.length;
    showProgress();
    for (const name of names) {
      const item = itemFor(name);
      item.article.dataset.state = "waiting";
      queue = queue
        .then(() => make(item, openedAt))
        .catch((error) => {
          item.article.querySelector(".message").replaceChildren(explained(error, false));
          item.article.dataset.state = "failed";
        })
        .then(() => {
          progress.done += 1;
          showProgress();
        });
    }
  }

  // Strat files and descriptors are drawn with the inputs they belong to;
  // one with none opened is said so.
  function noteLoose(name) {
    const belongs = [...opened.keys()].some((other) => isDrawn(other) && companion(other, extension(name)) === name);
    const note = $("results").querySelector(`p.loose[data-name="${CSS.escape(name)}"]`);
    if (belongs) {
      note?.remove();
    } else if (!note) {
      const made = element("p", "loose", `${name}: no ${kindOf(name) === "strat" ? "data set" : "table"} of this name is open.`);
      made.dataset.name = name;
      $("results").prepend(made);
    }
  }

  async function openFiles(fileList, openedAt) {
    const read = await Promise.all([...fileList].map(async (file) => [file.name, new Uint8Array(await file.arrayBuffer())]));
    for (const [name, bytes] of read) opened.set(name, bytes);
    // The strat files and age tables the diagrams offer.
    for (const { form } of diagrams.values()) {
      if (read.some(([name]) => name === form.name)) continue;
      form.rebuildDiagram();
      form.show();
    }
    const names = new Set();
    for (const [name] of read) {
      if (isDrawn(name)) {
        names.add(name);
        continue;
      }
      for (const other of opened.keys()) {
        if (isDrawn(other) && companion(other, extension(name)) === name) names.add(other);
      }
    }
    for (const name of opened.keys()) if (!isDrawn(name)) noteLoose(name);
    schedule([...names], openedAt);
  }

  async function downloadAll() {
    const entries = {};
    for (const item of items.values()) {
      for (const [name, bytes] of item.outputs) entries[`${item.name}/${name}`] = bytes;
      const diagram = diagrams.get(item.name);
      if (diagram?.bytes) entries[`${item.name}/${diagram.output}`] = diagram.bytes;
    }
    $("zip").disabled = true;
    try {
      const zipped = await new Promise((resolve, reject) => fflate.zip(entries, { level: 6 }, (error, data) => (error ? reject(error) : resolve(data))));
      const link = element("a");
      link.download = "cmn-outputs.zip";
      link.href = URL.createObjectURL(new Blob([zipped], { type: "application/zip" }));
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
    } finally {
      showProgress();
    }
  }

  // ---- Wiring --------------------------------------------------------------

  $("files").addEventListener("change", (event) => {
    const openedAt = performance.now();
    const files = [...event.target.files];
    event.target.value = "";
    openFiles(files, openedAt);
  });

  // A file dropped anywhere is opened here, never navigated to.
  for (const type of ["dragenter", "dragover"]) {
    window.addEventListener(type, (event) => {
      event.preventDefault();
      $("drop").classList.add("over");
    });
  }
  window.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) $("drop").classList.remove("over");
  });
  window.addEventListener("drop", (event) => {
    event.preventDefault();
    $("drop").classList.remove("over");
    if (event.dataTransfer?.files.length) openFiles(event.dataTransfer.files, performance.now());
  });

  for (const id of ["page-width", "page-height", "code-page"]) {
    $(id).addEventListener("change", () => {
      for (const form of forms.values()) form.show();
      schedule([...items.keys()], performance.now());
    });
  }
  $("zip").addEventListener("click", downloadAll);
  showProgress();
  // What the browser makes on first use or first heavy use (the worker, the
  // module's code compiled for speed, its SVG renderer) is made before
  // anything is opened: a table of the page's own, as large as the plotter
  // takes, becomes a data set and is drawn once, out of sight, so that the
  // first file opened is drawn as fast as the ones after it.
  async function warmUp() {
    const rows = ["position," + Array.from({ length: 32 }, (_, c) => `v${c}`).join(",")];
    for (let r = 0; r < 200; r++) {
      rows.push(`${r * 10},` + Array.from({ length: 32 }, (_, c) => (Math.sin(r / 7 + c) * (c + 1)).toFixed(3)).join(","));
    }
    const table = ascii.encode(rows.join("\n") + "\n");
    const made = await cmn.run("cmndata", ["import", "W.csv", "-o", "W.SET", "--position", "position"], { "W.csv": table });
    const drawn = await cmn.run("cmndata", ["plot", "W.SET", "-o", "d", "--keep"], { "W.SET": made.files["W.SET"] });
    await cmn.run("cmnview", ["-f", "hpgl", "-o", "W.hpgl", "W.PLT"], { "W.PLT": drawn.files["d/W.PLT"] });
    await cmn.run("cmndata", ["info", "W.SET"], { "W.SET": made.files["W.SET"] });
    const image = new Image();
    image.src = URL.createObjectURL(new Blob([drawn.files["d/W.svg"]], { type: "image/svg+xml" }));
    await image.decode();
    URL.revokeObjectURL(image.src);
  }
  queue = queue.then(warmUp).catch(() => {}).then(() => {
    document.documentElement.dataset.ready = "";
  });
})();
