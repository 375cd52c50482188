// cmn.run against the native programs: the same command line and files give
// the same status, the same bytes on both streams and the same files, on the
// bundled sample, on the largest inputs bench/ uses, and where a run fails.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { benchInput, difference, launchBrowser, openPage, pageUrl, runInPage, runNative, sample } from "./harness.mjs";

const text = (s) => Buffer.from(s, "latin1");

let browser;
let tab;
before(async () => {
  browser = await launchBrowser();
  tab = await openPage(browser, pageUrl());
});
after(async () => {
  await browser?.close();
});

async function expectSameRun(program, args, files) {
  const native = runNative(program, args, files);
  const browser = await runInPage(tab.page, program, args, files);
  assert.equal(difference(browser, native), null, `${program} ${args.join(" ")}`);
  return native;
}

describe("the same bytes as the native programs", () => {
  const coreSet = sample("CORE.SET");
  const coreStr = sample("CORE.STR");
  // A data set cut inside its rows, and one cut inside its header.
  const cutInRows = coreSet.subarray(0, 3001);
  const cutInHeader = coreSet.subarray(0, 40);

  test("cmnmake", async () => {
    const cases = [
      [["CORE.SET,CORE.CMN"], { "CORE.SET": coreSet, "-": text("\n\n") }],
      [[], { "CORE.SET": coreSet, "-": text("CORE.SET\nCORE.CMN\n") }],
      [["CUT.SET", "CUT.CMN"], { "CUT.SET": cutInRows, "-": text("\n\n") }],
      [["HEAD.SET,HEAD.CMN"], { "HEAD.SET": cutInHeader, "-": text("\n\n") }],
      [["NONE.SET,NONE.CMN"], { "-": text("\n\n") }],
      [[], { "CORE.SET": coreSet }],
      [["--help"], {}],
      [["--version"], {}],
    ];
    for (const [args, files] of cases) await expectSameRun("cmnmake", args, files);
  });

  test("cmnplot", async () => {
    const { files } = runNative("cmnmake", ["CORE.SET,CORE.CMN"], { "CORE.SET": coreSet, "-": text("\n\n") });
    const cmn = files["CORE.CMN"];
    const cases = [
      { "CORE.CMN": cmn, "CORE.STR": coreStr, "-": text("CORE.CMN\nCORE.STR\nCORE.PLT\n10,12\n") },
      { "CORE.CMN": cmn, "-": text("CORE.CMN\n\nCORE.PLT\n7.5,9\n") },
      { "CORE.CMN": cmn.subarray(0, 900), "-": text("CORE.CMN\n\nCORE.PLT\n10,12\n") },
      { "CORE.CMN": cmn, "CORE.STR": text("CLAY,40\n"), "-": text("CORE.CMN\nCORE.STR\nCORE.PLT\n10,12\n") },
      { "CORE.CMN": cmn, "-": text("CORE.CMN\n\nCORE.PLT\n") },
      { "-": text("MISSING.CMN\n\nM.PLT\n10,12\n") },
    ];
    for (const files of cases) await expectSameRun("cmnplot", [], files);
    await expectSameRun("cmnplot", ["--version"], {});
  });

  test("the largest inputs of bench/", async () => {
    const big = benchInput("data-set", 32767, 60);
    await expectSameRun("cmnmake", ["BIG.SET,BIG.CMN"], { "BIG.SET": big, "-": text("\n\n") });
    const plot = benchInput("data-set", 200, 32);
    const strata = benchInput("strat-file", 50, 0, 1990);
    const { files } = runNative("cmnmake", ["PLOT.SET,PLOT.CMN"], { "PLOT.SET": plot, "-": text("\n\n") });
    await expectSameRun("cmnplot", [], { "PLOT.CMN": files["PLOT.CMN"], "PLOT.STR": strata,
                                         "-": text("PLOT.CMN\nPLOT.STR\nPLOT.PLT\n10,12\n") });
  });
});

describe("cmn.run itself", () => {
  test("refuses what is not a run, and goes on", async () => {
    const refusals = await tab.page.evaluate(async () => {
      const bytes = new Uint8Array(1);
      const attempts = [
        () => cmn.run("sh", []),
        () => cmn.run("cmnmake", "CORE.SET"),
        () => cmn.run("cmnmake", [1]),
        () => cmn.run("cmnmake", [], { "../up": bytes }),
        () => cmn.run("cmnmake", [], { "/etc/passwd": bytes }),
        () => cmn.run("cmnmake", [], { "a//b": bytes }),
        () => cmn.run("cmnmake", [], { "a/./b": bytes }),
        () => cmn.run("cmnmake", [], { "": bytes }),
        () => cmn.run("cmnmake", [], { "A.SET": "text" }),
        () => cmn.run("cmnmake", [], null),
      ];
      const seen = [];
      for (const attempt of attempts) {
        try {
          await attempt();
          seen.push("accepted");
        } catch (error) {
          seen.push(error instanceof TypeError ? "refused" : `other: ${error}`);
        }
      }
      return seen;
    });
    assert.deepEqual(refusals, Array(10).fill("refused"));
    const after = await runInPage(tab.page, "cmnmake", ["--version"]);
    assert.equal(after.status, 0);
  });

  test("copies what it is given, and each run starts from an empty folder", async () => {
    const seen = await tab.page.evaluate(async () => {
      const answers = new TextEncoder().encode("\n\n");
      const set = new Uint8Array([1, 2, 3]);
      const first = await cmn.run("cmnmake", ["A.SET,A.CMN"], { "A.SET": set, "-": answers, "sub/B.TXT": set });
      const second = await cmn.run("cmnmake", ["--version"], {});
      return {
        kept: [set.length, answers.length],
        first: Object.keys(first.files).sort(),
        second: Object.keys(second.files),
      };
    });
    assert.deepEqual(seen.kept, [3, 2]);
    // The three bytes are no data set: no communications file comes of them.
    assert.deepEqual(seen.first, ["A.SET", "sub/B.TXT"]);
    assert.deepEqual(seen.second, []);
  });
});
