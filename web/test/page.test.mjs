// The page as a person uses it: it loads from disk and from a server with
// no console error and asks for nothing beyond its own files; the sample is
// drawn and every download is the native programs' bytes; a damaged data set
// shows its message; 200 files at once end with the progress bar at its end;
// whatever is opened, the page goes on working.

import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { unzipSync } from "fflate";

import { downloadsInto, item, launchBrowser, open, openPage, pageDir, pageUrl, remade, runNative, sample, serveStatic, settled }
  from "./harness.mjs";

const text = (s) => Buffer.from(s, "latin1");
// A name as a CSS attribute selector's string holds it.
const CSS_escape = (name) => name.replace(/["\\]/g, "\\$&");

let browser;
let folder;
before(async () => {
  browser = await launchBrowser();
  folder = mkdtempSync(join(tmpdir(), "cmn-page-test-"));
});
after(async () => {
  await browser?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// What the page makes of CORE.SET and CORE.STR, by the native programs:
// cmndata plot's three files, cmnview's HP-GL, cmndata's CSV and descriptor,
// and the info shown beside the drawing.
function nativeOutputs() {
  const set = { "CORE.SET": sample("CORE.SET"), "CORE.STR": sample("CORE.STR") };
  const plotted = runNative("cmndata", ["plot", "CORE.SET", "-o", "drawn", "--page", "10,12", "--keep", "--strat", "CORE.STR"], set);
  const plt = plotted.files["drawn/CORE.PLT"];
  const hpgl = runNative("cmnview", ["--encoding", "cp437", "-f", "hpgl", "-o", "CORE.hpgl", "CORE.PLT"], { "CORE.PLT": plt });
  const exported = runNative("cmndata", ["export", "CORE.SET", "-o", "CORE.csv", "--meta", "CORE.json", "--encoding", "cp437"], set);
  const info = runNative("cmndata", ["info", "--encoding", "cp437", "CORE.SET"], set);
  return {
    files: {
      "CORE.CMN": plotted.files["drawn/CORE.CMN"],
      "CORE.PLT": plt,
      "CORE.svg": plotted.files["drawn/CORE.svg"],
      "CORE.hpgl": hpgl.files["CORE.hpgl"],
      "CORE.csv": exported.files["CORE.csv"],
      "CORE.json": exported.files["CORE.json"],
    },
    info: info.stdout.toString(),
  };
}

describe("the page", () => {
  for (const theme of ["light", "dark"]) {
    for (const from of ["disk", "a server"]) {
      test(`${theme}, from ${from}: no console error, nothing asked beyond its own files, the sample drawn black on white`, async () => {
        const server = from === "disk" ? null : await serveStatic(pageDir());
        const tab = await openPage(browser, server ? server.url : pageUrl(), { theme });
        try {
          await open(tab.page, folder, { "CORE.SET": sample("CORE.SET"), "CORE.STR": sample("CORE.STR") });
          await settled(tab.page, 1);
          const core = await item(tab.page, "CORE.SET");
          assert.equal(core.message, "");
          assert.equal(core.state, "done");
          assert.ok(core.drawn, "the drawing is shown");
          const colours = await tab.page.evaluate(() => ({
            page: getComputedStyle(document.documentElement).backgroundColor,
            text: getComputedStyle(document.body).color,
            paper: getComputedStyle(document.querySelector(".drawing img")).backgroundColor,
          }));
          const dark = theme === "dark";
          assert.deepEqual(colours, {
            page: dark ? "rgb(23, 24, 26)" : "rgb(246, 245, 242)",
            text: dark ? "rgb(230, 228, 223)" : "rgb(27, 27, 27)",
            paper: "rgb(255, 255, 255)",
          });
          assert.deepEqual(tab.errors, []);
          const own = server ? new URL(server.url).origin + "/" : new URL(".", pageUrl()).href;
          const beyond = tab.requests.filter((url) => !url.startsWith(own) && !url.startsWith("blob:"));
          assert.deepEqual(beyond, []);
          if (server) {
            assert.deepEqual([...new Set(server.asked)].sort(),
                             ["/cmn.js", "/fflate.js", "/index.html", "/page.js", "/style.css", "/tables.js"]);
          }
        } finally {
          await tab.page.close();
          await server?.close();
        }
      });
    }
  }

  test("the page's files, the module inside them, stay within 2 MB", () => {
    const files = readdirSync(pageDir());
    const total = files.reduce((sum, name) => sum + statSync(join(pageDir(), name)).size, 0);
    assert.ok(files.includes("cmn.js") && files.includes("index.html"), files.join(", "));
    assert.ok(total <= 2 * 1024 * 1024, `${total} bytes`);
  });

  test("every download, one by one and in the ZIP, is what the native programs write", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      const download = await downloadsInto(tab.page, mkdtempSync(join(folder, "downloads-")));
      await open(tab.page, folder, { "CORE.SET": sample("CORE.SET"), "CORE.STR": sample("CORE.STR") });
      await settled(tab.page, 1);
      const { files: expected, info } = nativeOutputs();
      const core = await item(tab.page, "CORE.SET");
      assert.equal(core.info, info);
      assert.deepEqual([...core.downloads].sort(), Object.keys(expected).sort());
      for (const name of core.downloads) {
        const bytes = await download(`article.item[data-name="CORE.SET"] a[download="${name}"]`, name);
        assert.ok(bytes.equals(expected[name]), `${name} as the native programs write it`);
      }
      // The ZIP holds the strip diagram too, once it is drawn.
      const diagram = runNative("cmndata", ["diagram", "CORE.SET", "-o", "CORE.diagram.svg", "--zones", "CORE.STR"],
                                { "CORE.SET": sample("CORE.SET"), "CORE.STR": sample("CORE.STR") });
      const zipExpected = { ...expected, "CORE.diagram.svg": diagram.files["CORE.diagram.svg"] };
      await tab.page.waitForFunction(() => document.querySelector("section.diagram")?.dataset.state === "done",
                                     { timeout: 120_000, polling: "mutation" });
      await tab.page.waitForSelector("#zip:not([disabled])");
      const zipped = unzipSync(await download("#zip", "cmn-outputs.zip"));
      assert.deepEqual(Object.keys(zipped).sort(), Object.keys(zipExpected).map((name) => `CORE.SET/${name}`).sort());
      for (const [name, bytes] of Object.entries(zipExpected)) {
        assert.ok(Buffer.from(zipped[`CORE.SET/${name}`]).equals(bytes), `${name} in the ZIP`);
      }
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("a table with its descriptor comes back as the data set, in the descriptor's code page and dialect", async () => {
    // A data set whose labels and identifiers hold bytes that cp437, the
    // page's code page, reads otherwise than latin1, its own.
    const latin = runNative("cmndata", ["import", "L.csv", "-o", "L.SET", "--position", "depth", "--id", "core", "--encoding", "latin1"],
                            { "L.csv": Buffer.from("depth,core,Ärt µm,Öl\n10,Lac Léman,1.5,2\n20,Lac Léman,2.5,3\n") }).files["L.SET"];
    const exported = (set, name, ...options) => {
      const made = runNative("cmndata", ["export", "S.SET", "-o", name, "--meta", "S.json", ...options], { "S.SET": set });
      return { [name]: made.files[name], [name.replace(/\.[^.]*$/, ".json")]: made.files["S.json"] };
    };
    const cases = [
      ["CORE.csv", sample("CORE.SET"), exported(sample("CORE.SET"), "CORE.csv")],
      ["LATIN.csv", latin, exported(latin, "LATIN.csv", "--encoding", "latin1")],
      ["DATA.TSV", sample("CORE.SET"), exported(sample("CORE.SET"), "DATA.TSV", "--tsv")],
    ];
    const tab = await openPage(browser, pageUrl());
    try {
      const download = await downloadsInto(tab.page, mkdtempSync(join(folder, "downloads-")));
      for (const [index, [name, set, files]] of cases.entries()) {
        await open(tab.page, folder, files);
        await settled(tab.page, index + 1);
        const table = await item(tab.page, name);
        assert.equal(table.state, "done", `${name}: ${table.message}`);
        assert.ok(table.drawn, name);
        const dataSet = name.replace(/\.[^.]*$/, ".SET");
        const back = await download(`article.item[data-name="${name}"] a[download="${dataSet}"]`, dataSet);
        assert.ok(back.equals(set), `${name}: every byte of the data set back`);
        assert.equal(table.message, "", `${name}: nothing failed`);
      }
      // A descriptor opened after its table: the form the table had alone
      // goes, and the descriptor is taken.
      const late = exported(sample("CORE.SET"), "LATE.csv");
      await open(tab.page, folder, { "LATE.csv": late["LATE.csv"] });
      await settled(tab.page, cases.length + 1);
      const alone = await item(tab.page, "LATE.csv");
      assert.notEqual(alone.command, null, "the form of a table alone");
      await open(tab.page, folder, { "LATE.json": late["LATE.json"] });
      await remade(tab.page, "LATE.csv", alone.runs);
      const described = await item(tab.page, "LATE.csv");
      assert.equal(described.command, null, "no form beside a descriptor");
      assert.equal(described.state, "done", described.message);
      const back = await download('article.item[data-name="LATE.csv"] a[download="LATE.SET"]', "LATE.SET");
      assert.ok(back.equals(sample("CORE.SET")), "LATE.csv with its descriptor: every byte back");
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("a strat file is found whatever the case of its name, and file names are never options", async () => {
    const plt = runNative("cmndata", ["plot", "CORE.SET", "-o", "d", "--keep"], { "CORE.SET": sample("CORE.SET") }).files["d/CORE.PLT"];
    // Each input, and the drawing the native programs make of it.
    const drawn = (name, ...strat) => runNative("cmndata", ["plot", `./${name}`, "-o", "d", ...strat],
                                                { [`./${name}`]: sample("CORE.SET"), "CORE.str": sample("CORE.STR") })
      .files[`d/${name.replace(/\.[^.]*$/, "")}.svg`];
    const cases = [
      ["core.set", { "core.set": sample("CORE.SET"), "CORE.str": sample("CORE.STR") }, drawn("core.set", "--strat", "CORE.str"), "Strata from CORE.str."],
      ["-oX.SET", { "-oX.SET": sample("CORE.SET") }, drawn("-oX.SET"), ""],
      ["-", { "-": sample("CORE.SET") }, drawn("-"), ""],
      ["--help.PLT", { "--help.PLT": plt },
       runNative("cmnview", ["--encoding", "cp437", "-o", "x.svg", "--", "--help.PLT"], { "--help.PLT": plt }).files["x.svg"], ""],
    ];
    const tab = await openPage(browser, pageUrl());
    try {
      const download = await downloadsInto(tab.page, mkdtempSync(join(folder, "downloads-")));
      for (const [index, [name, files, svg, uses]] of cases.entries()) {
        await open(tab.page, folder, files);
        await settled(tab.page, index + 1);
        const shown = await item(tab.page, name);
        assert.equal(shown.state, "done", `${name}: ${shown.message}`);
        assert.equal(await tab.page.$eval(`article.item[data-name="${CSS_escape(name)}"] .uses`, (p) => p.textContent), uses, name);
        const svgName = `${name.replace(/\.[^.]*$/, "")}.svg`;
        const bytes = await download(`article.item[data-name="${CSS_escape(name)}"] a[download="${CSS_escape(svgName)}"]`, svgName);
        assert.ok(bytes.equals(svg), `${name}: the drawing of the native programs`);
      }
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("a run that ends well without the file it was to write is shown as failed, with what the program said", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      // A program that ends with status 0 and no drawing, as cmnview did
      // when a file named --help reached it as an option.
      await tab.page.evaluate(() => {
        const real = cmn.run;
        globalThis.cmn = {
          run: async (program, args, files) => {
            const result = await real(program, args, files);
            delete result.files[".drawn/CORE.svg"];
            return result;
          },
        };
      });
      await open(tab.page, folder, { "CORE.SET": sample("CORE.SET") });
      await settled(tab.page, 1);
      const core = await item(tab.page, "CORE.SET");
      assert.equal(core.state, "failed");
      assert.ok(!core.drawn);
      assert.equal(core.words[0], "cmndata ended without writing CORE.svg; what it said is below.");
      assert.match(core.commandLines[0], /^\$ cmndata plot CORE\.SET -o \.drawn --page 10,12 --keep\n/);
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("another plotting area and code page draw again, as cmnplot and cmnview would", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      const download = await downloadsInto(tab.page, mkdtempSync(join(folder, "downloads-")));
      await open(tab.page, folder, { "CORE.SET": sample("CORE.SET") });
      await settled(tab.page, 1);
      const drawnAt = await tab.page.$eval("article.item", (a) => a.dataset.drawnMs);
      await tab.page.$eval("#page-width", (input) => { input.value = "7.5"; });
      await tab.page.$eval("#page-height", (input) => { input.value = "9"; });
      await tab.page.select("#code-page", "latin1");
      await tab.page.waitForFunction((before) => {
        const a = document.querySelector("article.item");
        return a.dataset.state === "done" && a.dataset.drawnMs !== undefined && a.dataset.drawnMs !== before;
      }, { polling: "mutation", timeout: 60_000 }, drawnAt);
      const plotted = runNative("cmndata", ["plot", "CORE.SET", "-o", "drawn", "--page", "7.5,9", "--keep"], { "CORE.SET": sample("CORE.SET") });
      const viewed = runNative("cmnview", ["--encoding", "latin1", "-o", "CORE.svg", "CORE.PLT"], { "CORE.PLT": plotted.files["drawn/CORE.PLT"] });
      const svg = await download('a[download="CORE.svg"]', "CORE.svg");
      assert.ok(svg.equals(viewed.files["CORE.svg"]), "the SVG of 7.5 by 9 inches in latin1");
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("a damaged data set shows the program's message, and what is opened after is drawn", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      const core = sample("CORE.SET");
      const damaged = runNative("cmnmake", ["CUT.SET,CUT.CMN"], { "CUT.SET": core.subarray(0, 3001), "-": text("\n\n") });
      assert.notEqual(damaged.status, 0);
      await open(tab.page, folder, { "CUT.SET": core.subarray(0, 3001) });
      await settled(tab.page, 1);
      const cut = await item(tab.page, "CUT.SET");
      assert.equal(cut.state, "failed");
      assert.match(cut.message, /UNEXPECTED END-OF-FILE/);
      assert.ok(!cut.drawn);
      await open(tab.page, folder, { "CORE.SET": core });
      await settled(tab.page, 2);
      assert.equal((await item(tab.page, "CORE.SET")).state, "done");
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("whatever is opened, each file gets its answer and the page goes on", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      const noise = Buffer.alloc(70_000);
      for (let i = 0, x = 12345; i < noise.length; i++) noise[i] = (x = (x * 1103515245 + 12345) >>> 0) >>> 24;
      const odd = {
        "EMPTY.SET": Buffer.alloc(0),
        "NOISE.SET": noise,
        "NOISE.CMN": noise,
        "NOISE.PLT": noise,
        "TEXT.PLT": text("PLOTS,1e9,1e9\nLINE,3\n"),
        "with blank.SET": sample("CORE.SET"),
        "LONE.STR": text("CLAY,0,10\n"),
      };
      await open(tab.page, folder, odd);
      await settled(tab.page, 6);
      for (const name of Object.keys(odd).filter((n) => !n.endsWith(".STR"))) {
        const answer = await item(tab.page, name);
        assert.ok(answer.state === "failed" ? answer.message.length > 0 : answer.drawn, `${name}: ${JSON.stringify(answer)}`);
      }
      assert.match(await tab.page.$eval("p.loose", (p) => p.textContent), /LONE\.STR/);
      await open(tab.page, folder, { "CORE.SET": sample("CORE.SET") });
      await settled(tab.page, 7);
      assert.equal((await item(tab.page, "CORE.SET")).state, "done");
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("200 files at once end with the progress bar at its end", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      const core = sample("CORE.SET");
      const files = {};
      for (let i = 1; i <= 200; i++) files[`S${String(i).padStart(3, "0")}.SET`] = core;
      await open(tab.page, folder, files);
      await settled(tab.page, 200);
      const bar = await tab.page.$eval("#progress", (p) => ({ value: p.value, max: p.max }));
      assert.deepEqual(bar, { value: 200, max: 200 });
      const states = await tab.page.$$eval("article.item", (items) => items.map((i) => i.dataset.state));
      assert.deepEqual(states, Array(200).fill("done"));
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });
});
