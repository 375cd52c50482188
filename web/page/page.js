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

  function settings() {
    const number = (id, fallback) => {
      const value = Number($(id).value);
      return Number.isFinite(value) && value > 0 ? value : fallback;
    };
    return { width: number("page-width", 10), height: number("page-height", 12), codePage: $("code-page").value };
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

  async function run(program, args, files) {
    const result = await cmn.run(program, args, files);
    if (result.status !== 0) throw new RunFailed(complaint(program, result));
    return result;
  }

  function need(result, name, program) {
    const bytes = result.files[name];
    if (!bytes) throw new RunFailed(`${program} wrote no ${name}`);
    return bytes;
  }

  // Standard input with one answer a line.
  const answers = (...lines) => ascii.encode(lines.map((line) => `${line}\n`).join(""));

  // The drawing of a plot file; the pen plotter's file of it comes once the
  // drawing is shown.
  async function draw(plotName, plotBytes, into) {
    const { codePage } = settings();
    const svgName = `${stem(plotName)}.svg`;
    const svg = await run("cmnview", ["--encoding", codePage, "-o", svgName, plotName], { [plotName]: plotBytes });
    into.set(svgName, need(svg, svgName, "cmnview"));
    const later = async () => {
      const hpglName = `${stem(plotName)}.hpgl`;
      const hpgl = await run("cmnview", ["--encoding", codePage, "-f", "hpgl", "-o", hpglName, plotName],
                             { [plotName]: plotBytes });
      into.set(hpglName, need(hpgl, hpglName, "cmnview"));
    };
    return { svgName, later };
  }

  // cmnplot answered as a person would: the communications file, the strat
  // file or none, the plot file, the plotting area.
  async function plot(cmnName, cmnBytes, stratName, into) {
    const { width, height } = settings();
    const plotName = `${stem(cmnName)}.PLT`;
    const files = { [cmnName]: cmnBytes, "-": answers(cmnName, stratName || "", plotName, `${width},${height}`) };
    if (stratName) files[stratName] = opened.get(stratName);
    const result = await run("cmnplot", [], files);
    into.set(plotName, need(result, plotName, "cmnplot"));
    return draw(plotName, into.get(plotName), into);
  }

  // A data set through cmnmake, both names on its command line.
  async function convert(name, bytes, into) {
    if (/[\s,]/.test(name)) throw new RunFailed(`${name}: cmnmake takes no name with blanks or commas`);
    const cmnName = `${stem(name)}.CMN`;
    const result = await run("cmnmake", [`${name},${cmnName}`], { [name]: bytes, "-": answers("", "") });
    into.set(cmnName, need(result, cmnName, "cmnmake"));
    return plot(cmnName, into.get(cmnName), companion(name, "STR"), into);
  }

  const ROADS = {
    dataset: (name, into) => convert(name, opened.get(name), into),
    communications: (name, into) => plot(name, opened.get(name), companion(name, "STR"), into),
    plot: (name, into) => draw(name, opened.get(name), into),
    table: () => {
      throw new RunFailed("tables are read once cmndata is in the page");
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
    side.append(element("p", "message"), element("p", "uses"), element("ul", "downloads"));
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
    item.outputs = new Map();
    article.dataset.state = "working";
    article.querySelector(".message").textContent = "";
    article.querySelector(".drawing").replaceChildren();
    const kind = kindOf(item.name);
    const strat = kind === "dataset" || kind === "communications" ? companion(item.name, "STR") : null;
    article.querySelector(".uses").textContent = strat ? `Strata from ${strat}.` : "";
    try {
      const { svgName, later } = await ROADS[kind](item.name, item.outputs);
      await showDrawing(item, svgName, openedAt);
      await later();
      article.dataset.state = "done";
    } catch (error) {
      article.querySelector(".message").textContent = error instanceof RunFailed ? error.message : `The page failed here: ${error.message || error}`;
      article.dataset.state = "failed";
    }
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
  // The worker starts and the module compiles before anything is opened, so
  // that the first file does not wait for them.
  cmn.run("cmnmake", ["--version"]).catch(() => {});
})();
