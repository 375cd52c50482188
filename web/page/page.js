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

  // The plotting area as typed, for the programs to judge (an empty field is
  // their default), and the code page.
  function settings() {
    const typed = (id, fallback) => $(id).value.trim() || fallback;
    return { width: typed("page-width", "10"), height: typed("page-height", "12"), codePage: $("code-page").value };
  }

  // ---- Runs ---------------------------------------------------------------

  class RunFailed extends Error {}

  // What a program said when it failed: its standard error, or else the last
  // lines of its transcript (cmnmake and cmnplot report on standard output).
  function complaint(program, result) {
    const said = utf8.decode(result.stderr).trim();
    if (said) return said;
    const lines = utf8.decode(result.stdout).split(/\r?\n/)
      .map((line) => line.slice(line.lastIndexOf("\r") + 1).trim()).filter(Boolean);
    return `${program}: ${lines.slice(-4).join(" / ") || `ended with status ${result.status}`}`;
  }

  // One run; a failed one throws with the program's own message, after
  // keeping what it wrote (an export keeps the rows before the damage).
  async function run(program, args, files, keep = []) {
    const result = await cmn.run(program, args, files);
    for (const [name, as] of keep) {
      if (result.files[name]) this.into.set(as || name, result.files[name]);
    }
    if (result.status !== 0) throw new RunFailed(complaint(program, result));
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
      this.run = run.bind(this);
    }

    input(name) {
      return this.into.get(name) || opened.get(name);
    }

    // The drawing of a plot file in the chosen code page.
    async drawing(plotName) {
      const svgName = `${stem(plotName)}.svg`;
      await this.run("cmnview", ["--encoding", settings().codePage, "-o", svgName, plotName],
                     { [plotName]: this.input(plotName) }, [[svgName]]);
      this.svg = svgName;
    }

    async plotterFile(plotName) {
      if (!this.into.has(plotName) && !opened.has(plotName)) return;
      const hpglName = `${stem(plotName)}.hpgl`;
      await this.run("cmnview", ["--encoding", settings().codePage, "-f", "hpgl", "-o", hpglName, plotName],
                     { [plotName]: this.input(plotName) }, [[hpglName]]);
    }

    // cmndata plot: the communications file, the plot file and the drawing,
    // as cmnmake, cmnplot and cmnview make them; another code page than the
    // first is drawn again by cmnview.
    async plotDataSet(name) {
      if (!this.input(name)) return;
      const { width, height, codePage } = settings();
      const strat = companion(name, "STR");
      const files = { [name]: this.input(name) };
      const args = ["plot", name, "-o", DRAWN, "--page", `${width},${height}`, "--keep"];
      if (strat && strat !== name) {
        files[strat] = opened.get(strat);
        args.push("--strat", strat);
      }
      const cmnName = `${stem(name)}.CMN`;
      const plotName = `${stem(name)}.PLT`;
      const svgName = `${stem(name)}.svg`;
      await this.run("cmndata", args, files, [cmnName, plotName, svgName].map((n) => [`${DRAWN}/${n}`, n]));
      if (codePage === "cp437") this.svg = svgName;
      else await this.drawing(plotName);
    }

    // cmnplot answered as a person would: the communications file, the
    // strat file or none, the plot file, the plotting area.
    async plotCommunications(name) {
      const { width, height } = settings();
      const strat = companion(name, "STR");
      const plotName = `${stem(name)}.PLT`;
      const files = { [name]: this.input(name), "-": answers(name, strat || "", plotName, `${width},${height}`) };
      if (strat) files[strat] = opened.get(strat);
      await this.run("cmnplot", [], files, [[plotName]]);
      await this.drawing(plotName);
    }

    async describe(name) {
      if (!this.input(name)) return;
      const result = await cmn.run("cmndata", ["info", "--encoding", settings().codePage, name], { [name]: this.input(name) });
      this.info = utf8.decode(result.stdout);
      if (result.status !== 0) throw new RunFailed(complaint("cmndata", result));
    }

    async exportTable(name) {
      if (!this.input(name)) return;
      const csvName = `${stem(name)}.csv`;
      const metaName = `${stem(name)}.json`;
      await this.run("cmndata", ["export", name, "-o", csvName, "--meta", metaName, "--encoding", settings().codePage],
                     { [name]: this.input(name) }, [[csvName], [metaName]]);
    }

    // A CSV back to a data set, with its descriptor when one is open.
    async importTable(name) {
      const dataSet = `${stem(name)}.SET`;
      const meta = companion(name, "json");
      const files = { [name]: opened.get(name) };
      const args = ["import", name, "-o", dataSet, "--encoding", settings().codePage];
      if (meta) {
        files[meta] = opened.get(meta);
        args.push("--meta", meta);
      }
      if (extension(name).toLowerCase() === "tsv") args.push("--tsv");
      await this.run("cmndata", args, files, [[dataSet]]);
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
        async () => {
          await work.importTable(work.name);
          await work.plotDataSet(dataSet);
        },
        () => work.plotterFile(`${stem(dataSet)}.PLT`),
        () => work.describe(dataSet),
      ];
    },
  };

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
    side.append(element("p", "message"), element("p", "uses"), element("ul", "downloads"), element("pre", "info"));
    body.append(figure, side);
    article.append(heading, body);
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
    for (const part of [".message", ".info"]) article.querySelector(part).textContent = "";
    article.querySelector(".drawing").replaceChildren();
    delete article.dataset.drawnMs;
    const kind = kindOf(item.name);
    const strat = kind === "table" ? null : companion(item.name, "STR");
    const meta = kind === "table" ? companion(item.name, "json") : null;
    article.querySelector(".uses").textContent = strat ? `Strata from ${strat}.` : meta ? `Described by ${meta}.` : "";
    const work = new Work(item.name);
    item.outputs = work.into;
    const messages = [];
    const said = (error) => messages.push(error instanceof RunFailed ? error.message : `The page failed here: ${error.message || error}`);
    let shown = false;
    for (const step of ROADS[kind](work)) {
      try {
        await step();
      } catch (error) {
        said(error);
      }
      if (work.svg && !shown) {
        shown = true;
        await showDrawing(item, work.svg, openedAt).catch(said);
      }
    }
    article.querySelector(".info").textContent = work.info;
    article.querySelector(".message").textContent = messages.join("\n");
    article.dataset.state = messages.length === 0 ? "done" : "failed";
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
          item.article.querySelector(".message").textContent = `The page failed here: ${error.message || error}`;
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
    $(id).addEventListener("change", () => schedule([...items.keys()], performance.now()));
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
