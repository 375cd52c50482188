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

  test("cmnview", async () => {
    const { files } = runNative("cmnmake", ["CORE.SET,CORE.CMN"], { "CORE.SET": coreSet, "-": text("\n\n") });
    const plotted = runNative("cmnplot", [], { "CORE.CMN": files["CORE.CMN"], "CORE.STR": coreStr,
                                               "-": text("CORE.CMN\nCORE.STR\nCORE.PLT\n10,12\n") });
    const plt = plotted.files["CORE.PLT"];
    const latin = Buffer.concat([plt.subarray(0, 40), text("SYMBOL,1,1,0.2,0,\"\xe4\xb5\xdf\x80\"\n"), plt.subarray(40)]);
    const cases = [
      [["CORE.PLT"], { "CORE.PLT": plt }],
      [["-o", "out.svg", "--pen-width", "0.5", "CORE.PLT"], { "CORE.PLT": plt }],
      [["-f", "hpgl", "-o", "CORE.hpgl", "CORE.PLT"], { "CORE.PLT": plt }],
      [["-f", "svg", "-o", "-", "-"], { "-": plt }],
      [["--encoding", "latin1", "-o", "L.svg", "L.PLT"], { "L.PLT": latin }],
      [["--encoding", "cp850", "-f", "hpgl", "-o", "L.hpgl", "L.PLT"], { "L.PLT": latin }],
      [["CUT.PLT"], { "CUT.PLT": plt.subarray(0, 700) }],
      [["NONE.PLT"], {}],
      [["--dpi", "0", "CORE.PLT"], { "CORE.PLT": plt }],
      [["--help"], {}],
    ];
    for (const [args, files] of cases) await expectSameRun("cmnview", args, files);
  });

  test("cmndata", async () => {
    const { files } = runNative("cmnmake", ["CORE.SET,CORE.CMN"], { "CORE.SET": coreSet, "-": text("\n\n") });
    const exported = runNative("cmndata", ["export", "CORE.SET", "-o", "CORE.csv", "--meta", "CORE.json"],
                               { "CORE.SET": coreSet });
    const csv = exported.files["CORE.csv"];
    const json = exported.files["CORE.json"];
    const plain = text("depth,a,b\n0.5,1.25,-3\n1.5,2,4e-3\n");
    const cases = [
      [["info", "CORE.SET"], { "CORE.SET": coreSet }],
      [["info", "--json", "CORE.SET", "CUT.SET", "CORE.CMN"], { "CORE.SET": coreSet, "CUT.SET": cutInRows, "CORE.CMN": files["CORE.CMN"] }],
      [["info", "--encoding", "latin1", "-o", "info.txt", "CORE.SET"], { "CORE.SET": coreSet }],
      [["export", "CORE.SET", "-o", "CORE.csv", "--meta", "CORE.json"], { "CORE.SET": coreSet }],
      [["export", "CORE.SET"], { "CORE.SET": coreSet }],
      [["export", "CORE.SET", "--layout", "long", "--tsv", "--encoding", "cp850", "-o", "CORE.tsv"], { "CORE.SET": coreSet }],
      [["export", "CORE.CMN", "-o", "-"], { "CORE.CMN": files["CORE.CMN"] }],
      [["export", "CORE.SET", "CUT.SET", "HEAD.SET", "-o", "out", "--meta", "meta"],
       { "CORE.SET": coreSet, "CUT.SET": cutInRows, "HEAD.SET": cutInHeader }],
      [["export", "-"], { "-": coreSet }],
      [["import", "CORE.csv", "-o", "BACK.SET", "--meta", "CORE.json"], { "CORE.csv": csv, "CORE.json": json }],
      [["import", "CORE.csv", "-o", "BACK.SET"], { "CORE.csv": csv }],
      [["import", "T.csv", "-o", "T.SET", "--position", "depth", "--scale", "100"], { "T.csv": plain }],
      [["import", "T.csv", "-o", "T.SET"], { "T.csv": plain.subarray(0, 20) }],
      [["import", "CORE.csv", "-o", "BACK.SET", "--meta", "CORE.json"], { "CORE.csv": csv.subarray(0, 2000), "CORE.json": json }],
      [["diagram", "CORE.SET", "-o", "core.svg", "--zones", "CORE.STR"], { "CORE.SET": coreSet, "CORE.STR": coreStr }],
      [["diagram", "CORE.SET", "-o", "core.hpgl", "--style", "silhouette", "--exaggerate", "3"], { "CORE.SET": coreSet }],
      [["diagram", "T.csv", "-o", "t.svg", "--widths", "percent", "--zones", "coniss", "--labels", "45"], { "T.csv": plain }],
      [["export", "NONE.SET"], {}],
      [["frobnicate"], {}],
      [["--help"], {}],
      [["--version"], {}],
    ];
    for (const [args, files] of cases) await expectSameRun("cmndata", args, files);
  });

  test("the largest inputs of bench/", async () => {
    const big = benchInput("data-set", 32767, 60);
    await expectSameRun("cmnmake", ["BIG.SET,BIG.CMN"], { "BIG.SET": big, "-": text("\n\n") });
    const exported = await expectSameRun("cmndata", ["export", "BIG.SET", "-o", "BIG.csv", "--meta", "BIG.json"], { "BIG.SET": big });
    await expectSameRun("cmndata", ["info", "BIG.SET"], { "BIG.SET": big });
    await expectSameRun("cmndata", ["import", "BIG.csv", "-o", "BACK.SET", "--meta", "BIG.json"],
                        { "BIG.csv": exported.files["BIG.csv"], "BIG.json": exported.files["BIG.json"] });
    const plot = benchInput("data-set", 200, 32);
    const strata = benchInput("strat-file", 50, 0, 1990);
    const { files } = runNative("cmnmake", ["PLOT.SET,PLOT.CMN"], { "PLOT.SET": plot, "-": text("\n\n") });
    const plotted = await expectSameRun("cmnplot", [], { "PLOT.CMN": files["PLOT.CMN"], "PLOT.STR": strata,
                                                         "-": text("PLOT.CMN\nPLOT.STR\nPLOT.PLT\n10,12\n") });
    for (const format of ["svg", "hpgl"]) {
      await expectSameRun("cmnview", ["-f", format, "PLOT.PLT"], { "PLOT.PLT": plotted.files["PLOT.PLT"] });
    }
  });
});

describe("cmn.run itself", () => {
  test("refuses what a native run could not be, before it starts, and goes on", async () => {
    // Each case: the run, and what the refusal must say. Bytes over 255 are
    // counted in UTF-8: 128 "é" are 256 bytes.
    const long = "\u00e9".repeat(128);
    const cases = [
      ["sh", [], {}, /the program must be one of/],
      ["cmnmake", "CORE.SET", {}, /args must be an array/],
      ["cmnmake", [1], {}, /args must be an array/],
      ["cmnmake", [], { "../up": "x" }, /'\.\.\/up' is not a name inside/],
      ["cmnmake", [], { "/etc/passwd": "x" }, /is not a name inside/],
      ["cmnmake", [], { "a//b": "x" }, /is not a name inside/],
      ["cmnmake", [], { "a/./b": "x" }, /is not a name inside/],
      ["cmnmake", [], { "": "x" }, /is not a name inside/],
      ["cmnmake", [], { "A\0.SET": "x" }, /is not a name inside/],
      ["cmnmake", [], { [`d/${long}`]: "x" }, /is not a name inside/],
      ["cmnmake", [], { "A.SET": "x", "./A.SET": "x" }, /given twice/],
      ["cmnmake", [], { "A.SET": "text" }, /must be a Uint8Array/],
      ["cmnmake", [], null, /files must be an object/],
      ["cmndata", ["export", "A.SET", "-o", "/tmp/x.csv"], {}, /'\/tmp\/x\.csv' names a path outside/],
      ["cmndata", ["export", "A.SET", "-o/tmp/x.csv"], {}, /'-o\/tmp\/x\.csv' names a path outside/],
      ["cmndata", ["export", "A.SET", "--output=/tmp/x.csv"], {}, /names a path outside/],
      ["cmndata", ["export", "A.SET", "-o", "../x.csv"], {}, /names a path outside/],
      ["cmndata", ["export", "A.SET", "-o../x.csv"], {}, /names a path outside/],
      ["cmndata", ["export", "a/../../A.SET"], {}, /names a path outside/],
      ["cmndata", ["plot", "A.SET", "-o", "d", "--strat", "/dev/stdin"], {}, /names a path outside/],
      ["cmnmake", ["A.SET,/tmp/A.CMN"], {}, /names a path outside/],
      ["cmnmake", ["A.SET", "A\0.CMN"], {}, /holds NUL/],
      ["cmndata", ["import", "T.csv", "--columns", "a\0"], {}, /holds NUL/],
      ["cmndata", ["export", "A.SET", "-o", `${long}.csv`], {}, /a part longer than 255 bytes/],
      ["cmndata", ["export", "A.SET", "--meta", `m/${long}`], {}, /a part longer than 255 bytes/],
    ];
    const seen = await tab.page.evaluate(async (cases) => {
      const answers = [];
      for (const [program, args, files] of cases) {
        const given = files === null ? null
          : Object.fromEntries(Object.entries(files).map(([n, v]) => [n, v === "x" ? new Uint8Array(1) : v]));
        try {
          await cmn.run(program, args, given);
          answers.push("accepted");
        } catch (error) {
          answers.push(error instanceof TypeError ? error.message : `not a TypeError: ${error}`);
        }
      }
      return answers;
    }, cases.map(([program, args, files]) => [program, args, files]));
    cases.forEach(([program, args, files, reason], i) => {
      assert.match(seen[i], reason, `${program} ${JSON.stringify(args)} ${JSON.stringify(files && Object.keys(files))}`);
    });
    const after = await runInPage(tab.page, "cmnmake", ["--version"]);
    assert.equal(after.status, 0);
  });

  test("takes what a native run takes: names like options, columns like paths, parts of 255 bytes", async () => {
    const { files } = runNative("cmnmake", ["CORE.SET,CORE.CMN"], { "CORE.SET": sample("CORE.SET"), "-": text("\n\n") });
    const plotted = runNative("cmnplot", [], { "CORE.CMN": files["CORE.CMN"], "-": text("CORE.CMN\n\nCORE.PLT\n10,12\n") });
    const plt = plotted.files["CORE.PLT"];
    const table = text("depth,a/../b,/c\n1,2,3\n2,4,5\n");
    const cases = [
      ["cmnview", ["-o", "x.svg", "./-"], { "./-": plt }],
      ["cmnview", ["-o", "x.svg", "--", "--help"], { "--help": plt }],
      ["cmnview", ["-o", `${"\u00e9".repeat(125)}x.svg`, "-"], { "-": plt }],
      ["cmndata", ["import", "T.csv", "-o", "T.SET", "--position", "depth", "--columns", "a/../b,/c"], { "T.csv": table }],
      ["cmndata", ["import", "T.csv", "-o", "T.SET", "--position=depth", "--columns=/c"], { "T.csv": table }],
    ];
    for (const [program, args, given] of cases) {
      const native = await expectSameRun(program, args, given);
      assert.equal(native.status, 0, `${program} ${args.join(" ")}: ${native.stderr}`);
    }
  });

  test("a program cannot write outside the working folder, nor a name no file system takes", async () => {
    const { files } = runNative("cmnmake", ["CORE.SET,CORE.CMN"], { "CORE.SET": sample("CORE.SET"), "-": text("\n\n") });
    // A name on standard input, which cmn.run does not read, and a name the
    // program makes of a long one it was given.
    const long = "x".repeat(252);
    const cases = [
      ["cmnplot", [], { "CORE.CMN": files["CORE.CMN"], "-": text("CORE.CMN\n\n/tmp/C.PLT\n10,12\n") }, "/tmp/C.PLT"],
      ["cmndata", ["export", `${long}.S`, "A.S", "-o", "dir"], { [`${long}.S`]: sample("CORE.SET"), "A.S": sample("CORE.SET") },
       `dir/${long}.csv`],
    ];
    for (const [program, args, given, named] of cases) {
      const run = await runInPage(tab.page, program, args, given);
      assert.equal(run.status, 1, `${program} ${args.join(" ")}`);
      assert.ok(`${run.stdout}${run.stderr}`.includes(named), `${program} names ${named}: ${run.stdout}${run.stderr}`);
    }
  });

  test("a run that takes the worker down fails, and the runs asked with it and after it go", { timeout: 60_000 }, async () => {
    // What the worker meets when memory runs out: the next instance's memory
    // refused, or an error of the worker's own outside any run.
    const downs = [
      ["the instance's memory refused", /Out of memory: Cannot allocate Wasm memory/, () => {
        WebAssembly.instantiate = () =>
          Promise.reject(new RangeError("WebAssembly.instantiate(): Out of memory: Cannot allocate Wasm memory for new instance"));
      }],
      ["the worker itself out of memory", /the worker stopped: .*Out of memory/, () => {
        // eslint-disable-next-line no-global-assign
        createCmnModule = () => {
          setTimeout(() => {
            throw new RangeError("Out of memory");
          });
          return new Promise(() => {});
        };
      }],
    ];
    const own = await openPage(browser, pageUrl());
    try {
      await own.page.waitForSelector("html[data-ready]");
      for (const [what, said, down] of downs) {
        const workers = own.page.workers();
        assert.equal(workers.length, 1, what);
        await workers[0].evaluate(down);
        const seen = await own.page.evaluate(async () => {
          const outcome = (run) => run.then((r) => `status ${r.status}`, (error) => error.message);
          return Promise.all([outcome(cmn.run("cmnmake", ["--version"])), outcome(cmn.run("cmnplot", ["--version"]))])
            .then(async (together) => [...together, await outcome(cmn.run("cmnview", ["--help"]))]);
        });
        assert.match(seen[0], said, what);
        assert.deepEqual(seen.slice(1), ["status 0", "status 0"], what);
      }
      assert.deepEqual(own.errors.filter((e) => !/Out of memory/.test(e)), []);
    } finally {
      await own.page.close();
    }
  });

  test("a run that cannot be laid out is refused with the reason, and the next one goes", async () => {
    const seen = await tab.page.evaluate(async () => {
      const bytes = new Uint8Array(1);
      let refusal = "none";
      try {
        // A file and a folder of one name.
        await cmn.run("cmnmake", [], { "A": bytes, "A/B": bytes });
      } catch (error) {
        refusal = error instanceof Error && !(error instanceof TypeError) ? error.message : `other: ${error}`;
      }
      const next = await cmn.run("cmnmake", ["--version"], {});
      return { refusal, next: next.status };
    });
    assert.match(seen.refusal, /^cmnmake: A\/B cannot be put in the working folder/);
    assert.equal(seen.next, 0);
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
