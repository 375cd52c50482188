// A table of the user's own through the page's form: the tables people
// have (R's write.csv with its row names and NA, write.csv2, a table wider
// than the plotter draws, a TSV named in capitals) come in, and the data set
// downloaded is byte for byte what the native import makes with the command
// line the form shows; the form remembers its choices per header; what
// fails is said in the page's words, the program's own under "command line".

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { DOWNLOADS_A_PAGE, downloadsInto, item, launchBrowser, open, openPage, pageUrl, runNative, settled, shellWords } from "./harness.mjs";

const text = (s) => Buffer.from(s, "utf8");

let browser;
let folder;
let tab;
let download;
let opened = 0;
// A page of its own for the tables that follow, with none opened yet.
async function freshTab() {
  await tab?.page.close();
  tab = await openPage(browser, pageUrl());
  download = await downloadsInto(tab.page, mkdtempSync(join(folder, "downloads-")));
  opened = 0;
}
before(async () => {
  browser = await launchBrowser();
  folder = mkdtempSync(join(tmpdir(), "cmn-tables-test-"));
  await freshTab();
});
after(async () => {
  await browser?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const formOf = (name) => `article.item[data-name="${name}"] form.table-form`;

// Sets a control of a table's form as a person would, and the form's own
// events follow.
async function choose(name, control, value) {
  await tab.page.$eval(`${formOf(name)} [name="${control}"]`, (input, value) => {
    if (input.type === "checkbox") input.checked = value;
    else input.value = value;
    input.dispatchEvent(new Event("change", { bubbles: true }));
  }, value);
}

async function untick(name, columns) {
  await tab.page.$$eval(`${formOf(name)} input[name="column"]`, (boxes, columns) => {
    for (const box of boxes) {
      if (columns.includes(box.value)) {
        box.checked = false;
        box.dispatchEvent(new Event("change", { bubbles: true }));
      }
    }
  }, columns);
}

async function make(name, count) {
  await tab.page.click(`${formOf(name)} button[type="submit"]`);
  await settled(tab.page, count);
}

async function openTable(name, bytes) {
  opened += 1;
  await open(tab.page, folder, { [name]: bytes });
  await settled(tab.page, opened);
}

// The data set the page made from `name`, against the native import run
// with the command line its form shows.
async function expectNativeBytes(name, bytes) {
  const shown = await item(tab.page, name);
  assert.deepEqual(shellWords(shown.command), ["cmndata", ...shown.args], `${name}: the line shown is the one run`);
  const dataSet = `${name.replace(/\.[^.]*$/, "")}.SET`;
  const native = runNative("cmndata", shown.args, { [name]: bytes });
  assert.equal(native.status, 0, `${name}: ${native.stderr}`);
  const made = await download(`article.item[data-name="${name}"] a[download="${dataSet}"]`, dataSet);
  assert.ok(made.equals(native.files[dataSet]), `${name}: ${dataSet} as ${shown.command} makes it`);
  return shown;
}

const wideHeader = ["depth", ...Array.from({ length: 40 }, (_, c) => `taxon ${c + 1}`)];
const wide = text([wideHeader.join(","),
                   ...Array.from({ length: 12 }, (_, r) => [r * 2, ...wideHeader.slice(1).map((_, c) => ((r + 1) * (c + 3)) % 17)].join(","))]
  .join("\n") + "\n");

describe("a table of one's own", () => {
  test("comes in through the form as the native import makes it", async () => {
    const cases = [
      {
        what: "R's write.csv: row names, quoted names, NA, depths in metres",
        name: "alta_wide.csv",
        bytes: text('"","depth","Pinus","Betula sp.","Alnus"\n"1",0.05,12,3,NA\n"2",0.1,14.5,4,2\n"3",0.15,9,NA,1\n'),
        shows: ["--position depth", "--scale 100", "--missing -99,N"],
        found: "comma ',' between fields, decimal mark '.'; 5 columns; the text is UTF-8.",
        state: "done",
      },
      {
        what: "R's write.csv2: ';' between fields, ',' as the decimal mark",
        name: "alta_csv2.csv",
        bytes: text('"";"depth";"Pinus";"Betula"\n"1";0,5;12,5;3\n"2";1;14;4,25\n"3";1,5;9;1\n'),
        shows: ["--delimiter ';'", "--decimal ,", "--scale 10"],
        found: "semicolon ';' between fields, decimal mark ','; 4 columns",
        state: "done",
      },
      {
        what: "a TSV named in capitals",
        name: "DATA.TSV",
        bytes: text("depth\tQuercus\tUlmus\n10\t1.5\t2\n20\t2.5\t3\n"),
        shows: ["--tsv"],
        found: "tab between fields, decimal mark '.'; 3 columns",
        state: "done",
      },
      {
        what: "two delimiters that split alike: the one chosen is said",
        name: "alike.csv",
        bytes: text("depth;a,b\n10;2,3\n20;4,5\n30;1,5\n"),
        change: (name) => choose(name, "delimiter", ";"),
        shows: ["--delimiter ';' --decimal , --position depth"],
        found: "comma ',' and semicolon ';' split its lines alike (choose the Delimiter)",
        state: "done",
      },
      {
        what: "another depth column than the first guess, and the guess taken as data",
        name: "tops.csv",
        bytes: text("top,bottom,Pinus\n10,20,2\n20,30,3\n30,40,1\n"),
        change: async (name) => {
          await choose(name, "depth", "bottom");
          await tab.page.$eval(`${formOf(name)} input[value="top"]`, (box) => {
            box.checked = true;
            box.dispatchEvent(new Event("change", { bubbles: true }));
          });
        },
        shows: [],
        command: "cmndata import tops.csv -o tops.SET --position bottom",
        state: "done",
      },
      {
        what: "quoted cells that hold a comma, in a table of ';'",
        name: "quoted.csv",
        bytes: text('"a";"b,c"\n1;"2,5"\n3;"4,5"\n5;"1,5"\n'),
        shows: ["--delimiter ';' --decimal , --position a"],
        found: "semicolon ';' between fields, decimal mark ','; 2 columns",
        state: "done",
      },
      {
        what: "a long table, a line per value",
        name: "tidy.csv",
        bytes: text("depth,taxon,count\n0.5,Pinus,12\n0.5,Betula,3\n1,Pinus,14\n1,Betula,NA\n1.5,Pinus,9\n1.5,Betula,4\n"),
        shows: ["--layout long --depth depth --scale 10 --variable taxon --value count", "--missing -99,N"],
        state: "done",
      },
      {
        what: "a long table of two cores, kept apart by their identifier",
        name: "cores_long.csv",
        bytes: text("core,depth,taxon,count\nA,10,Pinus,12\nA,10,Betula,3\nA,20,Pinus,14\nA,20,Betula,5\n" +
                    "B,10,Pinus,7\nB,10,Betula,1\nB,20,Pinus,8\nB,20,Betula,2\n"),
        change: (name) => choose(name, "id", "core"),
        shows: ["--layout long --depth depth --variable taxon --value count --id core"],
        state: "done",
      },
      {
        what: "a long table whose columns the page cannot guess, told so in the form",
        name: "plain_long.csv",
        bytes: text("depth,sp,n\n10,Pinus,12\n10,Betula,3\n20,Pinus,14\n20,Betula,5\n"),
        change: async (name) => {
          await choose(name, "layout", "long");
          await choose(name, "variable", "sp");
          await choose(name, "value", "n");
        },
        command: "cmndata import plain_long.csv -o plain_long.SET --layout long --depth depth --variable sp --value n",
        shows: [],
        state: "done",
      },
      {
        what: "Excel's CSV in Windows-1252",
        name: "excel.csv",
        bytes: Buffer.from("depth,\xc4rt \xb5m,\xd6l\n10,2,3\n20,3,4\n30,1,2\n", "latin1"),
        shows: ["--input-encoding windows-1252 --position depth"],
        found: "the text is Windows-1252 (Excel's CSV).",
        state: "done",
      },
      {
        what: "41 columns as they come: made, not drawn",
        name: "wide.csv",
        bytes: wide,
        shows: ["--position depth"],
        state: "made",
      },
      {
        what: "41 columns, 30 of them chosen",
        name: "wide30.csv",
        bytes: wide,
        change: (name) => untick(name, wideHeader.slice(31)),
        shows: ["--columns"],
        state: "done",
      },
    ];
    for (const c of cases) {
      if (download.count === DOWNLOADS_A_PAGE) {
        assert.deepEqual(tab.errors, []);
        await freshTab();
      }
      await openTable(c.name, c.bytes);
      if (c.change) {
        await c.change(c.name);
        await make(c.name, opened);
      }
      const shown = await expectNativeBytes(c.name, c.bytes);
      const form = await tab.page.$eval(formOf(c.name), (f) => ({
        previews: f.querySelectorAll("table.preview").length,
        boxes: [...f.querySelectorAll('input[name="column"]')].map((b) => b.value),
        cells: [...f.querySelectorAll("table.preview tr")].map((row) => row.children.length),
      }));
      assert.equal(form.previews, 1, c.what);
      assert.deepEqual(new Set(form.cells).size, 1, `${c.what}: as many cells in each line as in the header: ${form.cells}`);
      assert.equal(new Set(form.boxes).size, form.boxes.length, `${c.what}: ${form.boxes}`);
      for (const part of c.shows) assert.ok(shown.command.includes(part), `${c.what}: ${shown.command} holds ${part}`);
      if (c.found) assert.ok(shown.found.includes(c.found), `${c.what}: ${shown.found}`);
      if (c.command) assert.equal(shown.command, c.command, c.what);
      assert.equal(shown.state, c.state, `${c.what}: ${shown.words.join(" / ")}`);
      assert.equal(shown.drawn, c.state === "done", c.what);
      if (c.state === "made") {
        assert.equal(shown.words[0], "wide.SET is made: download it below.");
        assert.match(shown.words[1], /^It is not drawn: 40 columns: cmnplot draws at most 32\. Leave columns out under Columns/);
      }
    }
    assert.deepEqual(tab.errors, []);
  });

  test("the form remembers its choices for a header while the page is open", async () => {
    const header = "depth,Pinus,Betula,Alnus\n";
    await openTable("first.csv", text(`${header}1,2,3,4\n2,3,4,5\n`));
    await untick("first.csv", ["Betula"]);
    await choose("first.csv", "sort", true);
    await make("first.csv", opened);
    await openTable("second.csv", text(`${header}5,1,1,1\n3,2,2,2\n`));
    const second = await expectNativeBytes("second.csv", text(`${header}5,1,1,1\n3,2,2,2\n`));
    assert.ok(second.command.endsWith("--position depth --columns Pinus,Alnus --sort"), second.command);
    // Another header starts from the page's first guess.
    await openTable("third.csv", text("depth,Pinus,Corylus\n1,2,3\n"));
    assert.equal((await item(tab.page, "third.csv")).command, "cmndata import third.csv -o third.SET --position depth");
  });

  test("a failure is said in the page's words: the file, the place, what to change in the form", async () => {
    const cases = [
      {
        name: "cores.csv",
        bytes: text("depth,core,Pinus\n0.05,A01,12\n0.10,A01,14\n"),
        change: (name) => tab.page.$eval(`${formOf(name)} input[value="core"]`, (box) => {
          box.checked = true;
          box.dispatchEvent(new Event("change", { bubbles: true }));
        }),
        words: /^cores\.csv, line 2: 'A01' in the column 'core' is not a number of single precision\. Leave this column out under Columns, or take it as the Identifier column\.$/,
        program: /cmndata: cores\.csv:2:6: 'A01' in the column 'core' is not a number/,
      },
      {
        name: "semi.csv",
        bytes: text('"";"depth";"Pinus"\n"1";0,5;12,5\n'),
        change: (name) => choose(name, "delimiter", ","),
        words: /^semi\.csv, line 1: a character after the closing quote of a field\. Check the Delimiter and the Decimal mark/,
        program: /\$ cmndata import semi\.csv -o semi\.SET --delimiter , --decimal \.\n/,
      },
      {
        name: "alike2.csv",
        bytes: text("depth;a,b\n10;2,3\n20;4,5\n30;1,5\n"),
        words: /^alike2\.csv, line 2: '10;2' in the column 'depth;a' is not a number of single precision\. Leave this column out/,
        program: /\$ cmndata import alike2\.csv -o alike2\.SET --delimiter , --position b\n/,
      },
      {
        name: "latin.csv",
        bytes: Buffer.from("depth,\xc4rt \xb5m\n10,2\n20,3\n", "latin1"),
        change: (name) => choose(name, "encoding", "utf-8"),
        words: /^latin\.csv, line 1: .*not UTF-8.*Choose the table's encoding/,
        program: /cmndata: latin\.csv:1:\d+: .*UTF-8/,
      },
      {
        name: "zero.csv",
        bytes: text("depth,Pinus\n1,2\n"),
        change: (name) => choose(name, "scale", "0"),
        words: /^The Scale needs a finite number other than 0, not '0'$/,
        program: /cmndata: --scale needs a finite number other than 0/,
      },
    ];
    for (const c of cases) {
      await openTable(c.name, c.bytes);
      if (c.change) {
        await c.change(c.name);
        await make(c.name, opened);
      }
      const shown = await item(tab.page, c.name);
      assert.equal(shown.state, "failed", c.name);
      if (c.found) assert.ok(shown.found.endsWith(c.found), `${c.name}: ${shown.found}`);
      assert.match(shown.words[0], c.words);
      assert.ok(!/--/.test(shown.words[0]), `${c.name}: no command-line advice in the page's words: ${shown.words[0]}`);
      assert.ok(shown.commandLines.some((t) => c.program.test(t)), `${c.name}: ${shown.commandLines.join(" / ")}`);
    }
    assert.deepEqual(tab.errors, []);
  });
});
