// cmn.run(program, args, files): one run of cmnmake, cmnplot, cmnview or
// cmndata, compiled to WebAssembly, in a worker of its own.
//
//   program  "cmnmake", "cmnplot", "cmnview" or "cmndata"
//   args     the command line after the program's name, an array of strings
//   files    {name: Uint8Array}, laid in the working folder of the run; the
//            file "-" is the standard input instead (cmnmake and cmnplot
//            take their answers from it), and "./NAME" is the file NAME, so
//            that a file named "-" can be laid too ("./-")
//
// The promise gives {status, stdout, stderr, files}: the exit status, the
// bytes of both streams, and every file of the working folder after the
// run, by its path there. The bytes given are copied, never taken.
//
// A run is held to what a native run in a folder of its own could do, and
// what it could not do is refused before it starts (the promise is rejected
// with a TypeError naming the argument), never run with its output lost:
//
//   * an argument that names a path outside the working folder: absolute
//     ("/tmp/x.csv", "-o/tmp/x.csv", "--output=/tmp/x.csv") or climbing out
//     of it ("../x.csv", "a/../../x.csv"). Every word of every argument is
//     read so (words are separated by blanks, commas and "=", as cmnmake
//     reads its names and --page its sizes), except the values of the
//     options that name columns and values of a table, not files
//     (VALUE_OPTIONS below);
//   * an argument holding NUL, which no command line can carry, and a word
//     with a part longer than 255 bytes, which no file system takes;
//   * a file name that is not inside the working folder (absolute, or with
//     an empty, "." or ".." part), that holds NUL, or that has a part
//     longer than 255 bytes in UTF-8.
//
// Inside the run the file system answers as a native one: a file created
// outside the working folder (a name given on standard input, which cmn.run
// cannot read) is refused to the program ("Permission denied"), and so is a
// name with a part over 255 bytes ("File name too long"); the program
// reports it as it would natively.
//
// The promise is rejected with an Error when the run could not end as a
// program does: the files could not be laid out, the module trapped, or
// the worker ran out of memory or stopped. The worker is then replaced, and
// the runs asked after it go on.
//
// The module and the worker's code come inside this file
// (web/build_page.mjs fills them in), so that the page needs to fetch
// nothing and works opened from disk as well as from a server.

(function () {
  "use strict";

  const WASM_BASE64 = "@WASM_BASE64@";
  const WORKER_SOURCE = "@WORKER_SOURCE@";
  const PROGRAMS = ["cmnmake", "cmnplot", "cmnview", "cmndata"];
  // cmndata's options whose values are column names, column lists, cell
  // values or texts to draw: a header may well name a column "a/b" or "..".
  const VALUE_OPTIONS = ["--columns", "--position", "--id", "--missing", "--rename", "--depth", "--variable", "--style",
                         "--value", "--group", "--groups", "--title", "--depth-label", "--age"];
  const LONGEST_PART = 255;

  let wasm = null;
  let worker = null;
  let nextId = 1;
  // Runs go to the worker one at a time, so that a worker that must be
  // replaced takes no other run down with it: the rest wait here.
  const waiting = [];
  let current = null;

  function wasmBytes() {
    if (wasm === null) {
      const text = atob(WASM_BASE64);
      wasm = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) wasm[i] = text.charCodeAt(i);
    }
    return wasm;
  }

  function replaceWorker() {
    if (worker !== null) worker.terminate();
    worker = null;
  }

  function settle(outcome) {
    const run = current;
    current = null;
    if (run !== null) outcome(run);
    sendNext();
  }

  function startedWorker() {
    if (worker !== null) return worker;
    const url = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: "text/javascript" }));
    const made = new Worker(url);
    URL.revokeObjectURL(url);
    made.onmessage = (event) => {
      const { id, result, error, spent } = event.data;
      if (current === null || current.id !== id) return;
      // A worker whose module trapped or could not be had may hold memory
      // it cannot give back: the next run gets a fresh one.
      if (spent) replaceWorker();
      settle((run) => (error !== undefined ? run.reject(new Error(error)) : run.resolve(result)));
    };
    // A worker that died as a whole (out of memory, an error of its own)
    // fails the run it had; the next run starts another.
    made.onerror = (event) => {
      event.preventDefault();
      if (made !== worker) return;
      replaceWorker();
      settle((run) => run.reject(new Error(`${run.program}: the worker stopped: ${event.message || "no reason given"}`)));
    };
    worker = made;
    worker.postMessage({ wasm: wasmBytes() });
    return worker;
  }

  function sendNext() {
    if (current !== null || waiting.length === 0) return;
    current = waiting.shift();
    const { id, program, args, files, stdin } = current;
    const buffers = Object.values(files).map((c) => c.buffer);
    if (stdin !== null) buffers.push(stdin.buffer);
    startedWorker().postMessage({ id, program, args, files, stdin }, buffers);
  }

  const utf8Length = (text) => new TextEncoder().encode(text).length;
  const tooLong = (path) => path.split("/").some((part) => utf8Length(part) > LONGEST_PART);

  // A name inside the working folder: relative, with no empty, "." or ".."
  // part, no NUL, no part longer than a file system takes.
  function fileName(name) {
    if (name === "-") return name;
    const inFolder = name.startsWith("./") ? name.slice(2) : name;
    const usable = inFolder.length > 0 && !inFolder.includes("\0") && !tooLong(inFolder) &&
                   inFolder.split("/").every((part) => part !== "" && part !== "." && part !== "..");
    if (!usable) throw new TypeError(`cmn.run: '${name}' is not a name inside the working folder`);
    return inFolder;
  }

  // Why `word` could not be a path inside the working folder, or null.
  function outsideReason(word) {
    const outside = "names a path outside the working folder, the only folder a run has";
    if (word.startsWith("/")) return outside;
    if (word.split("/").includes("..")) return outside;
    if (tooLong(word)) return `has a part longer than ${LONGEST_PART} bytes, which no file system takes`;
    return null;
  }

  function checkArgument(arg, isValue) {
    if (arg.includes("\0")) throw new TypeError(`cmn.run: the argument ${JSON.stringify(arg)} holds NUL`);
    if (isValue) return;
    let text = arg;
    if (/^--[^=]+=/.test(arg)) {
      const name = arg.slice(0, arg.indexOf("="));
      if (VALUE_OPTIONS.includes(name)) return;
      text = arg.slice(name.length + 1);
    } else if (/^-[^-]./.test(arg)) {
      // A short option with its value joined on: "-o/tmp/x.csv".
      text = `${arg.slice(0, 2)} ${arg.slice(2)}`;
    }
    for (const word of text.split(/[\s,=]+/)) {
      const reason = outsideReason(word);
      if (reason !== null) throw new TypeError(`cmn.run: the argument '${arg}' ${reason}`);
    }
  }

  function checked(program, args, files) {
    if (!PROGRAMS.includes(program)) throw new TypeError(`cmn.run: the program must be one of ${PROGRAMS.join(", ")}`);
    if (!Array.isArray(args) || !args.every((a) => typeof a === "string")) {
      throw new TypeError("cmn.run: args must be an array of strings");
    }
    let optionsEnd = false;
    args.forEach((arg, i) => {
      if (arg === "--") optionsEnd = true;
      checkArgument(arg, !optionsEnd && i > 0 && VALUE_OPTIONS.includes(args[i - 1]));
    });
    if (files === null || typeof files !== "object") throw new TypeError("cmn.run: files must be an object");
    const copies = { files: {}, stdin: null };
    for (const [name, bytes] of Object.entries(files)) {
      const inFolder = fileName(name);
      if (!(bytes instanceof Uint8Array)) throw new TypeError(`cmn.run: files['${name}'] must be a Uint8Array`);
      if (name === "-") {
        copies.stdin = bytes.slice();
        continue;
      }
      if (inFolder in copies.files) throw new TypeError(`cmn.run: '${name}' is given twice`);
      copies.files[inFolder] = bytes.slice();
    }
    return copies;
  }

  function run(program, args = [], files = {}) {
    let copies;
    try {
      copies = checked(program, args, files);
    } catch (error) {
      return Promise.reject(error);
    }
    return new Promise((resolve, reject) => {
      waiting.push({ id: nextId++, program, args: [...args], ...copies, resolve, reject });
      sendNext();
    });
  }

  globalThis.cmn = Object.freeze({ run });
})();
