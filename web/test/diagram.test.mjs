// The strip diagram of a table of one's own in the page: drawn from the
// table as the form reads it, with the diagram's own options, again as they
// change (the newest choices win, a run overtaken by a change is never
// shown), byte for byte what the native cmndata diagram draws from the
// command line the page shows, and downloadable as SVG.

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { downloadsInto, item, launchBrowser, open, openPage, pageUrl, remade, runNative, sample, settled, shellWords } from "./harness.mjs";

const text = (s) => Buffer.from(s, "utf8");

let browser;
let folder;
let tab;
before(async () => {
  browser = await launchBrowser();
  folder = mkdtempSync(join(tmpdir(), "cmn-diagram-test-"));
  tab = await openPage(browser, pageUrl());
  // The bytes of each drawing are read back from its link in the page,
  // which the page's own rules would refuse, as chromium takes no more than
  // ten downloads from a page; the download itself is the last test's.
  await tab.page.setBypassCSP(true);
  await tab.page.reload({ waitUntil: "load" });
});
after(async () => {
  await browser?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const articleOf = (name) => `article.item[data-name="${name}"]`;
const formOf = (name) => `${articleOf(name)} form`;

// What the diagram of `name` shows: the line, the line of the drawing
// shown, its state, its counts of runs, and the page's words.
function diagramOf(name) {
  return tab.page.$eval(`${articleOf(name)} section.diagram`, (section) => ({
    state: section.dataset.state,
    started: Number(section.dataset.started),
    shown: Number(section.dataset.shown),
    command: section.querySelector("code.diagram-command").textContent,
    args: JSON.parse(section.querySelector("code.diagram-command").dataset.args),
    shownArgs: JSON.parse(section.dataset.shownArgs ?? "null"),
    drawn: Boolean(section.querySelector(".diagram-drawing img")?.naturalWidth),
    words: [...section.querySelectorAll(".diagram-message p, .diagram-notes > li")].map((p) => p.textContent).filter(Boolean),
    commandLines: [...section.querySelectorAll("details.command-line pre")].map((pre) => pre.textContent),
    downloads: [...section.querySelectorAll(".diagram-downloads a")].map((a) => a.download),
  }));
}

// Waits until the diagram of `name` shows the drawing (or the failure) of
// the line it shows.
async function drawn(name) {
  await tab.page.waitForFunction(
    (selector) => {
      const section = document.querySelector(selector);
      if (!section || !["done", "failed"].includes(section.dataset.state)) return false;
      return section.dataset.shownArgs === section.querySelector("code.diagram-command").dataset.args;
    },
    { timeout: 120_000, polling: "mutation" },
    `${articleOf(name)} section.diagram`,
  );
  return diagramOf(name);
}

// Sets controls of a table's form as a person would, all in one go: the
// form's own events follow each.
async function choose(name, ...changes) {
  await tab.page.$eval(formOf(name), (form, changes) => {
    for (const [control, value, column] of changes) {
      const input = [...form.querySelectorAll(`[name="${control}"]`)].find((i) => column === undefined || i.dataset.column === column || i.value === column);
      if (input.type === "checkbox") input.checked = value;
      else input.value = value;
      input.dispatchEvent(new Event("change", { bubbles: true }));
    }
  }, changes);
}

let opened = 0;
async function openFiles(files, drawnNames) {
  opened += drawnNames;
  await open(tab.page, folder, files);
  await settled(tab.page, opened);
}

// The bytes behind the download link `output` of the diagram of `name`,
// which the drawing shown is made from too.
async function linked(page, name, output) {
  const bytes = await page.$eval(`${articleOf(name)} section.diagram`, async (section, output) => {
    const link = section.querySelector(`.diagram-downloads a[download="${output}"]`);
    if (link.href !== section.querySelector(".diagram-drawing img").src) return null;
    const made = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let text = "";
    for (let i = 0; i < made.length; i += 0x8000) text += String.fromCharCode(...made.subarray(i, i + 0x8000));
    return btoa(text);
  }, output);
  assert.notEqual(bytes, null, `${name}: the drawing shown is the one downloaded`);
  return Buffer.from(bytes, "base64");
}

// The diagram shown for `name`, against the native cmndata diagram run
// with the command line shown, on the files opened.
async function expectNative(name, files, what) {
  const shown = await drawn(name);
  assert.equal(shown.state, "done", `${what}: ${shown.words.join(" / ")}`);
  assert.deepEqual(shellWords(shown.command), ["cmndata", ...shown.args], `${what}: the line shown is the one run`);
  const native = runNative("cmndata", shown.args, files);
  assert.equal(native.status, 0, `${what}: ${native.stderr}`);
  const output = shown.args[shown.args.indexOf("-o") + 1];
  const made = await linked(tab.page, name, output);
  assert.ok(made.equals(native.files[output]), `${what}: ${output} as ${shown.command} draws it`);
  assert.ok(shown.drawn, what);
  return shown;
}

const alta = text('"","depth","Pinus","Betula sp.","Alnus","age"\n"1",0.05,12,3,NA,1990\n"2",0.1,14.5,4,2,1950\n' +
                  '"3",0.15,9,NA,1,1900\n"4",0.2,20,6,3,1850\n');
const csv2 = text('"";"depth";"Pinus";"Betula"\n"1";0,5;12,5;3\n"2";1;14;4,25\n"3";1,5;9;1\n"4";2;11;2\n');
const excel = Buffer.from("depth,\xc4rt \xb5m,\xd6l\n10,2,3\n20,3,4\n30,1,2\n", "latin1");
const wideHeader = ["depth", ...Array.from({ length: 40 }, (_, c) => `taxon ${c + 1}`)];
const wide = text([wideHeader.join(","),
                   ...Array.from({ length: 12 }, (_, r) => [r * 2, ...wideHeader.slice(1).map((_, c) => ((r + 1) * (c + 3)) % 17)].join(","))]
  .join("\n") + "\n");
const csv2Strat = text("LOWER,0.5,1.2\nUPPER,1.2,2\n");

describe("the diagram of a table of one's own", () => {
  test("is drawn as the options change, as the native diagram draws the line shown", async () => {
    await openFiles({ "alta.csv": alta }, 1);
    const first = await expectNative("alta.csv", { "alta.csv": alta }, "as it comes");
    assert.equal(first.command, "cmndata diagram alta.csv -o alta.diagram.svg --depth depth");
    const steps = [
      { what: "percent widths", change: [["diagram-widths", "percent"]], shows: "--widths percent" },
      {
        what: "silhouettes, bars for one column",
        change: [["diagram-style", "silhouette"], ["diagram-styles", "bars", "Pinus"]],
        shows: "--style 'silhouette;Pinus=bars'",
      },
      { what: "labels at 45 degrees, in italics", change: [["diagram-labels", "45"], ["diagram-italic", true]], shows: "--labels 45 --italic" },
      { what: "an age axis from a column", change: [["diagram-age", "column:age"]], shows: "--age age" },
      { what: "a column left out", change: [["column", false, "Alnus"]], shows: "--columns 'Pinus,Betula sp.,age'" },
      { what: "an exaggeration", change: [["diagram-exaggerate", "5"]], shows: "--exaggerate 5" },
      // The age is taken for its axis though it is no data column.
      { what: "the age column left out of the data", change: [["column", false, "age"]], shows: "--columns 'Pinus,Betula sp.,age'" },
      { what: "every column in the style one had of its own", change: [["diagram-style", "bars"]], shows: "--widths percent --style bars --exaggerate" },
      // The age column made the depth is no age axis; with the depth
      // column back it is again.
      { what: "the age column as the depth", change: [["depth", "age"]], shows: "--depth age --columns 'Pinus,Betula sp.' --widths", lacks: "--age " },
      { what: "the depth column again", change: [["depth", "depth"]], shows: "--depth depth --columns 'Pinus,Betula sp.,age' --widths percent --style bars --exaggerate 5 --age age" },
    ];
    for (const step of steps) {
      await choose("alta.csv", ...step.change);
      const shown = await expectNative("alta.csv", { "alta.csv": alta }, step.what);
      assert.ok(shown.command.includes(step.shows), `${step.what}: ${shown.command} holds ${step.shows}`);
      if (step.lacks) assert.ok(!shown.command.includes(step.lacks), `${step.what}: ${shown.command} without ${step.lacks}`);
    }
    // The data set is not made again for the diagram's options.
    assert.equal((await item(tab.page, "alta.csv")).runs, 1);
    assert.deepEqual(tab.errors, []);
  });

  test("the newest choices win: a run overtaken by a change is not shown, and typing draws once it is done", async () => {
    const before = await drawn("alta.csv");
    await choose("alta.csv", ["diagram-widths", "equal"], ["diagram-style", "points"], ["diagram-labels", "90"]);
    const after = await expectNative("alta.csv", { "alta.csv": alta }, "three changes at once");
    assert.ok(after.command.includes("--widths equal --style 'points;Pinus=bars'"), after.command);
    // A field of the import typed in is nothing to the diagram.
    const scale = await tab.page.$(`${formOf("alta.csv")} input[name="scale"]`);
    await scale.click({ clickCount: 3 });
    await scale.type("1000");
    assert.equal((await diagramOf("alta.csv")).started, after.started);
    // The first change's run was under way when the others came: it ran
    // but was not shown; the newest choices ran after it and were.
    assert.equal(after.started - before.started, 2);
    assert.equal(after.shown - before.shown, 1);

    // Each key a person types shows in the line, and is drawn when the
    // field is done with (Enter), not once a key; Enter makes no data set.
    const field = await tab.page.$(`${formOf("alta.csv")} input[name="diagram-depthLabel"]`);
    await field.click();
    await field.type("Depth (m)");
    const typed = await diagramOf("alta.csv");
    assert.equal(typed.started, after.started);
    assert.ok(typed.command.endsWith("--depth-label 'Depth (m)'"), typed.command);
    await field.press("Enter");
    const done = await expectNative("alta.csv", { "alta.csv": alta }, "a title typed");
    assert.equal(done.started - after.started, 1);
    assert.equal((await item(tab.page, "alta.csv")).runs, 1);
  });

  test("reads the table as the form does, its zones from a strat file beside it, its ages from an age table", async () => {
    const cases = [
      {
        what: "write.csv2 with its strat file opened with it: the zones from it",
        name: "csv2.csv",
        open: { "csv2.csv": csv2, "csv2.str": csv2Strat },
        files: { "csv2.csv": csv2, "csv2.str": csv2Strat },
        shows: "cmndata diagram csv2.csv -o csv2.diagram.svg --delimiter ';' --decimal , --depth depth --zones csv2.str",
      },
      {
        what: "zones by clustering instead",
        name: "csv2.csv",
        change: [["diagram-zones", "coniss"]],
        files: { "csv2.csv": csv2, "csv2.str": csv2Strat },
        shows: "--zones coniss",
      },
      {
        what: "a TSV",
        name: "tabs.tsv",
        open: { "tabs.tsv": text("depth\tQuercus\tUlmus\n10\t1.5\t2\n20\t2.5\t3\n30\t0.5\t1\n") },
        files: { "tabs.tsv": text("depth\tQuercus\tUlmus\n10\t1.5\t2\n20\t2.5\t3\n30\t0.5\t1\n") },
        shows: "cmndata diagram tabs.tsv -o tabs.diagram.svg --delimiter '\\t' --depth depth",
      },
      {
        what: "Excel's CSV in Windows-1252",
        name: "excel.csv",
        open: { "excel.csv": excel },
        files: { "excel.csv": excel },
        shows: "--encoding windows-1252 --depth depth",
      },
      {
        what: "an age table opened beside it",
        name: "excel.csv",
        open: { "ages.csv": text("depth,age\n0,0\n40,800\n") },
        change: [["diagram-age", "table:ages.csv"]],
        files: { "excel.csv": excel, "ages.csv": text("depth,age\n0,0\n40,800\n") },
        shows: "--age-table ages.csv",
      },
      {
        what: "an identifier column: the data columns named",
        name: "ids.csv",
        open: { "ids.csv": text("depth,core,Pinus,Betula\n1,A,2,3\n2,A,3,4\n3,A,1,2\n") },
        files: { "ids.csv": text("depth,core,Pinus,Betula\n1,A,2,3\n2,A,3,4\n3,A,1,2\n") },
        change: [["id", "core"]],
        shows: "--depth depth --columns Pinus,Betula",
      },
      {
        what: "more columns than the old road draws",
        name: "wide.csv",
        open: { "wide.csv": wide },
        files: { "wide.csv": wide },
        shows: "cmndata diagram wide.csv -o wide.diagram.svg --depth depth",
      },
    ];
    for (const c of cases) {
      if (c.open) await openFiles(c.open, Object.keys(c.open).filter((n) => !n.endsWith(".str")).length);
      if (c.change) await choose(c.name, ...c.change);
      const shown = await expectNative(c.name, c.files, c.what);
      assert.ok(shown.command.includes(c.shows), `${c.what}: ${shown.command} holds ${c.shows}`);
    }
    assert.deepEqual(tab.errors, []);
  });

  test("a long table is drawn from the data set it makes", async () => {
    const tidy = text("depth,taxon,count\n5,Pinus,12\n5,Betula,3\n10,Pinus,14\n10,Betula,7\n15,Pinus,9\n15,Betula,4\n");
    await openFiles({ "tidy.csv": tidy }, 1);
    const shown = await drawn("tidy.csv");
    assert.equal(shown.command, "cmndata diagram tidy.SET -o tidy.diagram.svg");
    const made = runNative("cmndata", (await item(tab.page, "tidy.csv")).args, { "tidy.csv": tidy });
    await expectNative("tidy.csv", { "tidy.SET": made.files["tidy.SET"] }, "a long table");
    // A style given a column while the table was read wide is none of the
    // data set's columns.
    await choose("tidy.csv", ["layout", "wide"]);
    await choose("tidy.csv", ["diagram-styles", "bars", "count"]);
    assert.ok((await drawn("tidy.csv")).command.includes("--style count=bars"));
    await choose("tidy.csv", ["layout", "long"]);
    const long = await expectNative("tidy.csv", { "tidy.SET": made.files["tidy.SET"] }, "a long table, a style for a column once");
    assert.equal(long.command, "cmndata diagram tidy.SET -o tidy.diagram.svg");
  });

  test("a data set, and a table with its descriptor, are drawn with the diagram's own options", async () => {
    const core = { "CORE.SET": sample("CORE.SET"), "CORE.STR": sample("CORE.STR") };
    await openFiles(core, 1);
    const first = await expectNative("CORE.SET", core, "the sample with its strat file");
    assert.equal(first.command, "cmndata diagram CORE.SET -o CORE.diagram.svg --zones CORE.STR");
    await choose("CORE.SET", ["diagram-widths", "percent"], ["diagram-style", "silhouette"], ["diagram-zones", ""]);
    const changed = await expectNative("CORE.SET", core, "the sample in silhouettes, no zones");
    assert.equal(changed.command, "cmndata diagram CORE.SET -o CORE.diagram.svg --widths percent --style silhouette");
    assert.equal(await tab.page.$$eval(`${articleOf("CORE.SET")} [name="diagram-styles"]`, (s) => s.length), 0);

    const exported = runNative("cmndata", ["export", "CORE.SET", "-o", "CORE.csv", "--meta", "CORE.json"], core).files;
    const described = { "CORE.csv": exported["CORE.csv"], "CORE.json": exported["CORE.json"] };
    await openFiles(described, 1);
    await choose("CORE.csv", ["diagram-labels", "45"]);
    const table = await expectNative("CORE.csv", { ...described, "CORE.STR": core["CORE.STR"] }, "a table with its descriptor");
    assert.equal(table.command, "cmndata diagram CORE.csv --meta CORE.json -o CORE.diagram.svg --zones CORE.STR --labels 45");

    // A table opened first and its descriptor after: the diagram takes the
    // descriptor as the data set does.
    await openFiles({ "late.csv": exported["CORE.csv"] }, 1);
    assert.ok(!(await drawn("late.csv")).command.includes("--meta"));
    const runs = (await item(tab.page, "late.csv")).runs;
    await open(tab.page, folder, { "late.json": exported["CORE.json"] });
    await remade(tab.page, "late.csv", runs);
    const late = await expectNative("late.csv", { "late.csv": exported["CORE.csv"], "late.json": exported["CORE.json"] }, "its descriptor after it");
    assert.equal(late.command, "cmndata diagram late.csv --meta late.json -o late.diagram.svg");
    assert.deepEqual(tab.errors, []);
  });

  test("a failure is said in the page's words, the program's own under \"command line\"", async () => {
    const cases = [
      {
        what: "clustering a table with gaps",
        name: "alta.csv",
        change: [["diagram-zones", "coniss"]],
        words: /^alta\.csv: zones by clustering \(coniss\) needs every cell: column Betula sp\., row 3 has no value\. Leave the columns with gaps out under Columns, or choose other Zones\.$/,
        program: /\$ cmndata diagram alta\.csv .*--zones coniss.*\ncmndata: alta\.csv: --zones coniss needs every cell/,
      },
      {
        what: "an exaggeration below 1",
        name: "tabs.tsv",
        change: [["diagram-exaggerate", "0.5"]],
        words: /^The silhouette behind each curve is a factor above 1, not '0\.5'$/,
        program: /cmndata: --exaggerate is a factor above 1, not '0\.5'/,
      },
      {
        what: "depths that turn back",
        name: "back.csv",
        open: { "back.csv": text("depth,Pinus\n10,1\n5,2\n20,3\n") },
        words: /turn back.*Tick Rows in depth order\.$/,
        program: /cmndata: .*turn back/,
      },
    ];
    for (const c of cases) {
      if (c.open) await openFiles(c.open, 1);
      if (c.change) await choose(c.name, ...c.change);
      const shown = await drawn(c.name);
      assert.equal(shown.state, "failed", c.what);
      assert.deepEqual(shown.downloads, [], c.what);
      assert.ok(!shown.drawn, c.what);
      assert.match(shown.words[0], c.words, c.what);
      assert.ok(!/--/.test(shown.words[0]), `${c.what}: no command-line words in the page's: ${shown.words[0]}`);
      assert.ok(shown.commandLines.some((t) => c.program.test(t)), `${c.what}: ${shown.commandLines.join(" / ")}`);
    }
    // Ticked, the rows go in depth order and the diagram is drawn.
    await choose("back.csv", ["sort", true]);
    await expectNative("back.csv", { "back.csv": text("depth,Pinus\n10,1\n5,2\n20,3\n") }, "the rows sorted");
    assert.deepEqual(tab.errors, []);
  });

  test("downloads as SVG; in the dark theme the drawing stays black on white, nothing asked beyond the page's files", async () => {
    const dark = await openPage(browser, pageUrl(), { theme: "dark" });
    try {
      const download = await downloadsInto(dark.page, mkdtempSync(join(folder, "downloads-")));
      await open(dark.page, folder, { "alta.csv": alta });
      await dark.page.waitForFunction(() => document.querySelector("section.diagram")?.dataset.state === "done", { timeout: 120_000, polling: "mutation" });
      const svg = await download("section.diagram .diagram-downloads a", "alta.diagram.svg");
      const native = runNative("cmndata", ["diagram", "alta.csv", "-o", "alta.diagram.svg", "--depth", "depth"], { "alta.csv": alta });
      assert.ok(svg.equals(native.files["alta.diagram.svg"]));
      const colours = await dark.page.$eval("section.diagram .diagram-drawing img", (image) => ({
        background: getComputedStyle(image).backgroundColor,
        page: getComputedStyle(document.body).backgroundColor,
      }));
      assert.equal(colours.background, "rgb(255, 255, 255)");
      assert.notEqual(colours.page, "rgb(255, 255, 255)");
      assert.deepEqual(dark.errors, []);
      const own = new URL(".", pageUrl()).href;
      assert.deepEqual(dark.requests.filter((url) => !url.startsWith(own) && !url.startsWith("blob:")), []);
    } finally {
      await dark.page.close();
    }
  });
});
