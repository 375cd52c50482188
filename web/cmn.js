// cmn.run(program, args, files): one run of cmnmake, cmnplot, cmnview or
// cmndata, compiled to WebAssembly, in a worker of its own.
//
//   program  "cmnmake", "cmnplot", "cmnview" or "cmndata"
//   args     the command line after the program's name, an array of strings
//   files    {name: Uint8Array}, laid in the working folder of the run; the
//            file "-" is the standard input instead (cmnmake and cmnplot
//            take their answers from it)
//
// The promise gives {status, stdout, stderr, files}: the exit status, the
// bytes of both streams, and every file of the working folder after the
// run, by its path there. It is rejected when the arguments are not of that
// form, or when the run could not end as a program does (the module trapped
// or ran out of memory); later runs go on. The bytes given are copied, never
// taken.
//
// The module and the worker's code come inside this file
// (web/build_page.mjs fills them in), so that the page needs to fetch
// nothing and works opened from disk as well as from a server.

(function () {
  "use strict";

  const WASM_BASE64 = "@WASM_BASE64@";
  const WORKER_SOURCE = "@WORKER_SOURCE@";
  const PROGRAMS = ["cmnmake", "cmnplot", "cmnview", "cmndata"];

  let wasm = null;
  let worker = null;
  let nextId = 1;
  const pending = new Map();

  function wasmBytes() {
    if (wasm === null) {
      const text = atob(WASM_BASE64);
      wasm = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) wasm[i] = text.charCodeAt(i);
    }
    return wasm;
  }

  function failAll(message) {
    for (const { reject } of pending.values()) reject(new Error(message));
    pending.clear();
  }

  function startedWorker() {
    if (worker !== null) return worker;
    const url = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: "text/javascript" }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = (event) => {
      const { id, result, error } = event.data;
      const waiting = pending.get(id);
      if (!waiting) return;
      pending.delete(id);
      if (error !== undefined) waiting.reject(new Error(error));
      else waiting.resolve(result);
    };
    // A worker that died (out of memory as a whole) is replaced at the next run.
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      worker = null;
      failAll(`the worker stopped: ${event.message || "no reason given"}`);
    };
    worker.postMessage({ wasm: wasmBytes() });
    return worker;
  }

  // A name inside the working folder: relative, with no empty, "." or ".." part.
  function usableName(name) {
    if (name === "-") return true;
    return name.length > 0 && name.split("/").every((part) => part !== "" && part !== "." && part !== "..");
  }

  function checked(program, args, files) {
    if (!PROGRAMS.includes(program)) throw new TypeError(`cmn.run: the program must be one of ${PROGRAMS.join(", ")}`);
    if (!Array.isArray(args) || !args.every((a) => typeof a === "string")) {
      throw new TypeError("cmn.run: args must be an array of strings");
    }
    if (files === null || typeof files !== "object") throw new TypeError("cmn.run: files must be an object");
    const copies = {};
    for (const [name, bytes] of Object.entries(files)) {
      if (!usableName(name)) throw new TypeError(`cmn.run: '${name}' is not a name inside the working folder`);
      if (!(bytes instanceof Uint8Array)) throw new TypeError(`cmn.run: files['${name}'] must be a Uint8Array`);
      copies[name] = bytes.slice();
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
      const id = nextId++;
      pending.set(id, { resolve, reject });
      startedWorker().postMessage({ id, program, args: [...args], files: copies },
                                  Object.values(copies).map((c) => c.buffer));
    });
  }

  globalThis.cmn = Object.freeze({ run });
})();
