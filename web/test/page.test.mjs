// The page as a person uses it: it loads from disk and from a server with
// no console error and asks for nothing beyond its own files; the sample is
// drawn and every download is the native programs' bytes; a damaged data set
// shows its message; 200 files at once end with the progress bar at its end;
// whatever is opened, the page goes on working.

import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { unzipSync } from "fflate";

import { downloadsInto, item, launchBrowser, open, openPage, pageDir, pageUrl, runNative, sample, serveStatic, settled } from "./harness.mjs";

const text = (s) => Buffer.from(s, "latin1");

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
  for (const from of ["disk", "a server"]) {
    test(`from ${from}: no console error, nothing asked beyond its own files, the sample drawn`, async () => {
      const server = from === "disk" ? null : await serveStatic(pageDir());
      const tab = await openPage(browser, server ? server.url : pageUrl());
      try {
        await open(tab.page, folder, { "CORE.SET": sample("CORE.SET"), "CORE.STR": sample("CORE.STR") });
        await settled(tab.page, 1);
        const core = await item(tab.page, "CORE.SET");
        assert.equal(core.message, "");
        assert.equal(core.state, "done");
        assert.ok(core.drawn, "the drawing is shown");
        assert.deepEqual(tab.errors, []);
        const own = server ? new URL(server.url).origin + "/" : new URL(".", pageUrl()).href;
        const beyond = tab.requests.filter((url) => !url.startsWith(own) && !url.startsWith("blob:"));
        assert.deepEqual(beyond, []);
        if (server) assert.deepEqual([...new Set(server.asked)].sort(), ["/cmn.js", "/fflate.js", "/index.html", "/page.js", "/style.css", "/tables.js"]);
      } finally {
        await tab.page.close();
        await server?.close();
      }
    });
  }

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
        const bytes = await download(() => tab.page.click(`article.item[data-name="CORE.SET"] a[download="${name}"]`), name);
        assert.ok(bytes.equals(expected[name]), `${name} as the native programs write it`);
      }
      await tab.page.waitForSelector("#zip:not([disabled])");
      const zipped = unzipSync(await download(() => tab.page.click("#zip"), "cmn-outputs.zip"));
      assert.deepEqual(Object.keys(zipped).sort(), Object.keys(expected).map((name) => `CORE.SET/${name}`).sort());
      for (const [name, bytes] of Object.entries(expected)) {
        assert.ok(Buffer.from(zipped[`CORE.SET/${name}`]).equals(bytes), `${name} in the ZIP`);
      }
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("a CSV table with its descriptor comes back as the data set, and is drawn", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      const exported = runNative("cmndata", ["export", "CORE.SET", "-o", "CORE.csv", "--meta", "CORE.json"], { "CORE.SET": sample("CORE.SET") });
      const download = await downloadsInto(tab.page, mkdtempSync(join(folder, "downloads-")));
      await open(tab.page, folder, { "CORE.csv": exported.files["CORE.csv"], "CORE.json": exported.files["CORE.json"] });
      await settled(tab.page, 1);
      const table = await item(tab.page, "CORE.csv");
      assert.equal(table.state, "done", table.message);
      assert.ok(table.drawn);
      const back = await download(() => tab.page.click('article.item[data-name="CORE.csv"] a[download="CORE.SET"]'), "CORE.SET");
      assert.ok(back.equals(sample("CORE.SET")), "every byte of the data set back");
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
      const svg = await download(() => tab.page.click('a[download="CORE.svg"]'), "CORE.svg");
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
