// Injected by the window into every page document before the page's own
// scripts: the page's side of the command and event channel.
(() => {
  "use strict";
  const LOST = "réponse de l'application perdue";
  // Where the window serves this script, for the reader of held answers.
  const SCRIPT_PATH = "/.bridge/ipc-init.js";

  // ---- A held answer read in slices ----
  //
  // Tens of megabytes of JSON parsed at once hold the page for most of a
  // second, and their text doubles what it costs in memory. A worker reads
  // the bytes as they come instead: it inflates them and cuts every array
  // reached through objects alone (the lists of an answer) into slices of
  // elements, each handed over as the bytes of a JSON array, then sends the
  // rest of the text with those arrays left empty. The page decodes and
  // parses each slice as it arrives, a task of a few milliseconds between
  // which it draws its frames, and puts the slices back in order. The value
  // is the one JSON.parse gives for the whole text.
  //
  // Messages from the worker, for the read `id`: {array: path} (a split
  // array begins), {slice: bytes} (its next elements, "[...]"), {rest: text}
  // (the text outside the split arrays: the end), {lost: true} (the answer
  // could not be fetched or inflated), {malformed: message} (a JSON text
  // cut short or with an element missing).

  // Elements sent together: a few milliseconds of parsing.
  const SLICE_BYTES = 1 << 18;
  // Deflated bytes inflated at once.
  const DEFLATED_PIECE = 1 << 15;
  const QUOTE = 0x22;
  const BACKSLASH = 0x5c;
  const COMMA = 0x2c;
  const COLON = 0x3a;
  const OPEN_OBJECT = 0x7b;
  const CLOSE_OBJECT = 0x7d;
  const OPEN_ARRAY = 0x5b;
  const CLOSE_ARRAY = 0x5d;
  const SPACE = 0x20;
  const TAB = 0x09;
  const LINE_FEED = 0x0a;
  const CARRIAGE_RETURN = 0x0d;

  const decoder = new TextDecoder();

  // The pieces one after the other, between `before` and `after` bytes when
  // given.
  function joined(pieces, before, after) {
    const around = before === undefined ? 0 : 2;
    if (pieces.length === 1 && around === 0) return pieces[0];
    let size = around;
    for (const piece of pieces) size += piece.length;
    const whole = new Uint8Array(size);
    let at = 0;
    if (around) whole[at++] = before;
    for (const piece of pieces) {
      whole.set(piece, at);
      at += piece.length;
    }
    if (around) whole[at] = after;
    return whole;
  }

  const isBlank = (pieces) =>
    pieces.every((piece) =>
      piece.every((byte) => byte === SPACE || byte === LINE_FEED || byte === CARRIAGE_RETURN || byte === TAB),
    );

  class SlicedJson {
    // `sink` is told { array(path), slice(bytes) } as the text is read.
    constructor(sink) {
      this.sink = sink;
      // Open containers: { object, key (an object's last key read),
      // expectsKey, split (an array cut in slices) }.
      this.levels = [];
      this.inString = false;
      this.escaped = false;
      // The text outside the split arrays.
      this.skeleton = [];
      // Whether an array is being split, and the bytes of its elements not
      // sent yet.
      this.split = false;
      this.pending = [];
      this.pendingBytes = 0;
      // Whether the array was cut after a comma: an element must follow.
      this.cut = false;
      // A key being read: its bytes so far, quotes included.
      this.key = null;
      // The next backslash in the piece being read (-1: none).
      this.slashAt = -1;
    }

    // Reads the next piece of the text. Strings are skipped by searching
    // their closing quote: most of the bytes are in them.
    push(bytes) {
      const end = bytes.length;
      let from = 0;
      let keyFrom = 0;
      this.slashAt = bytes.indexOf(BACKSLASH);
      let at = 0;
      if (this.inString) {
        const quote = this.closeString(bytes, 0);
        if (quote === -1) {
          if (this.key !== null) this.key.push(bytes.slice());
          at = end;
        } else {
          this.inString = false;
          if (this.key !== null) this.keyRead(bytes.subarray(0, quote + 1));
          at = quote + 1;
        }
      }
      for (; at < end; at++) {
        const byte = bytes[at];
        if (byte <= COMMA) {
          if (byte === QUOTE) {
            const level = this.levels[this.levels.length - 1];
            const isKey = !this.split && level !== undefined && level.object && level.expectsKey;
            if (isKey) {
              this.key = [];
              keyFrom = at;
            }
            const quote = this.closeString(bytes, at + 1);
            if (quote === -1) {
              this.inString = true;
              if (isKey) this.key.push(bytes.slice(keyFrom));
              at = end;
              break;
            }
            if (isKey) this.keyRead(bytes.subarray(keyFrom, quote + 1));
            at = quote;
          } else if (byte === COMMA) {
            const level = this.levels[this.levels.length - 1];
            if (level === undefined) continue;
            if (level.object) level.expectsKey = true;
            else if (level.split && this.pendingBytes + at - from >= SLICE_BYTES) {
              this.keep(bytes.subarray(from, at));
              this.sendSlice();
              this.cut = true;
              from = at + 1;
            }
          }
          continue;
        }
        switch (byte) {
          case COLON: {
            const level = this.levels[this.levels.length - 1];
            if (level !== undefined && level.object) level.expectsKey = false;
            break;
          }
          case OPEN_OBJECT:
          case OPEN_ARRAY: {
            const object = byte === OPEN_OBJECT;
            const split = !object && !this.split && this.levels.every((open) => open.object);
            this.levels.push({ object, key: null, expectsKey: object, split });
            if (split) {
              this.keep(bytes.subarray(from, at + 1));
              from = at + 1;
              this.split = true;
              this.cut = false;
              this.sink.array(this.levels.slice(0, -1).map((open) => open.key));
            }
            break;
          }
          case CLOSE_OBJECT:
          case CLOSE_ARRAY: {
            const closed = this.levels.pop();
            if (closed !== undefined && closed.split) {
              this.keep(bytes.subarray(from, at));
              if (!this.sendSlice() && this.cut) throw new SyntaxError("JSON : élément manquant");
              this.split = false;
              from = at;
            }
            break;
          }
        }
      }
      this.keep(bytes.subarray(from));
    }

    // The index of the quote that closes the string `at` is in, or -1 when
    // the string goes on past these bytes.
    closeString(bytes, at) {
      if (this.escaped) {
        this.escaped = false;
        at += 1;
      }
      for (;;) {
        if (this.slashAt !== -1 && this.slashAt < at) this.slashAt = bytes.indexOf(BACKSLASH, at);
        const quote = bytes.indexOf(QUOTE, at);
        const slash = this.slashAt;
        if (slash === -1 || (quote !== -1 && quote < slash)) return quote;
        // The backslash escapes the byte after it, perhaps in the next piece.
        if (slash + 1 >= bytes.length) {
          this.escaped = true;
          return -1;
        }
        at = slash + 2;
      }
    }

    keyRead(tail) {
      this.key.push(tail);
      const level = this.levels[this.levels.length - 1];
      level.key = JSON.parse(decoder.decode(joined(this.key)));
      this.key = null;
    }

    // Keeps the text up to a boundary: a split array's elements, or the rest.
    keep(bytes) {
      if (bytes.length === 0) return;
      if (this.split) {
        this.pending.push(bytes);
        this.pendingBytes += bytes.length;
      } else this.skeleton.push(bytes.slice());
    }

    // Sends the elements kept as the bytes of one JSON array; whether there
    // were any.
    sendSlice() {
      const pending = this.pending;
      this.pending = [];
      this.pendingBytes = 0;
      if (isBlank(pending)) return false;
      this.sink.slice(joined(pending, OPEN_ARRAY, CLOSE_ARRAY));
      return true;
    }

    // The text outside the split arrays, once the whole text was read.
    rest() {
      if (this.inString || this.levels.length > 0) throw new SyntaxError("JSON : texte incomplet");
      return decoder.decode(joined(this.skeleton));
    }
  }

  // ---- The worker's side ----

  function readHeldReplies(scope) {
    // The reads in progress; one the page gave up on is dropped.
    const reading = new Set();
    scope.onmessage = ({ data }) => {
      if (data.cancel !== undefined) {
        reading.delete(data.cancel);
        return;
      }
      const post = (message, transfer) => scope.postMessage({ id: data.id, ...message }, transfer);
      reading.add(data.id);
      readHeld(data.path, post, () => !reading.has(data.id)).finally(() => reading.delete(data.id));
    };
  }

  // The inflater is given small pieces: a large one makes a large piece of
  // text at once, which costs more than many small ones.
  function inflated(body) {
    const inflater = new DecompressionStream("deflate-raw");
    const writer = inflater.writable.getWriter();
    const reader = body.getReader();
    const ignore = () => {};
    (async () => {
      for (;;) {
        const read = await reader.read();
        if (read.done) break;
        for (let at = 0; at < read.value.length; at += DEFLATED_PIECE)
          writer.write(read.value.subarray(at, at + DEFLATED_PIECE)).catch(ignore);
      }
      await writer.close();
    })().catch(() => writer.abort().catch(ignore));
    return inflater.readable;
  }

  async function readHeld(path, post, isCancelled) {
    let response;
    try {
      response = await fetch(path);
    } catch {
      return post({ lost: true });
    }
    if (!response.ok || !response.body) return post({ lost: true });
    const reader = inflated(response.body).getReader();
    // A slice's bytes are its own: they are handed over, not copied.
    const json = new SlicedJson({ array: (array) => post({ array }), slice: (slice) => post({ slice }, [slice.buffer]) });
    try {
      for (;;) {
        let read;
        try {
          read = await reader.read();
        } catch {
          return post({ lost: true });
        }
        if (read.done) break;
        if (isCancelled()) return reader.cancel();
        json.push(read.value);
      }
      return post({ rest: json.rest() });
    } catch (error) {
      reader.cancel().catch(() => {});
      return post({ malformed: error.message });
    }
  }

  // In the worker, this script only reads held answers.
  if (typeof window === "undefined") {
    readHeldReplies(self);
    return;
  }

  // ---- The page's side ----

  const channel =
    window.webkit &&
    window.webkit.messageHandlers &&
    window.webkit.messageHandlers.tavo;
  const callbacks = new Map();
  let nextCallback = 1;

  function invoke(name, args) {
    if (!channel) return Promise.reject("canal vers l'application absent");
    const payload = JSON.stringify(args === undefined ? {} : args);
    return channel.postMessage(String(name) + "\n" + payload).then((text) => {
      const reply = JSON.parse(text);
      // A large answer waits in the window, deflated, for the page to fetch it.
      if (reply.later !== undefined) return heldReply(reply.later).then(settle);
      return settle(reply);
    });
  }

  function settle(reply) {
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  // The reads in progress: id -> { arrays, array, resolve, reject }. The
  // worker runs while there are any: an idle one is ended, and what it
  // allocated goes with it.
  const reads = new Map();
  let nextRead = 1;
  let readingWorker = null;

  function heldReply(path) {
    return new Promise((resolve, reject) => {
      const id = nextRead++;
      // Path text -> { path, slices }: a key given twice keeps its last array.
      reads.set(id, { arrays: new Map(), array: null, resolve, reject });
      try {
        if (readingWorker === null) {
          readingWorker = new window.Worker(SCRIPT_PATH);
          readingWorker.onmessage = ({ data }) => received(data);
          // A worker that cannot start loses every answer it was given.
          readingWorker.onerror = loseAll;
        }
        readingWorker.postMessage({ id, path });
      } catch {
        loseAll();
      }
    });
  }

  function loseAll() {
    const lost = [...reads.keys()];
    for (const id of lost) finish(id).reject(LOST);
  }

  // The read `id`, no longer in progress; the worker stops it when `cancel`.
  function finish(id, cancel = false) {
    const read = reads.get(id);
    reads.delete(id);
    if (reads.size === 0 && readingWorker !== null) {
      readingWorker.terminate();
      readingWorker = null;
    } else if (cancel && readingWorker !== null) readingWorker.postMessage({ cancel: id });
    return read;
  }

  function received(message) {
    const read = reads.get(message.id);
    if (read === undefined) return;
    try {
      if (message.array !== undefined) {
        read.array = { path: message.array, slices: [] };
        read.arrays.set(JSON.stringify(message.array), read.array);
      } else if (message.slice !== undefined) {
        read.array.slices.push(JSON.parse(decoder.decode(message.slice)));
      } else if (message.rest !== undefined) {
        const value = assembled(JSON.parse(message.rest), read.arrays);
        finish(message.id).resolve(value);
      } else finish(message.id).reject(message.lost ? LOST : new SyntaxError(message.malformed));
    } catch (error) {
      finish(message.id, true).reject(error);
    }
  }

  // The text's value: the rest, with the split arrays' slices put back.
  function assembled(root, arrays) {
    for (const { path, slices } of arrays.values()) {
      let target = root;
      for (const key of path) {
        const own = target !== null && typeof target === "object" && Object.getOwnPropertyDescriptor(target, key);
        target = own ? own.value : undefined;
      }
      if (!Array.isArray(target) || target.length > 0) continue;
      for (const slice of slices) for (const element of slice) target.push(element);
    }
    return root;
  }

  function registerCallback(callback) {
    const id = nextCallback++;
    callbacks.set(id, callback);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Called by the window for each event of a subscription.
  function deliver(callbackId, event, eventId, payloadText) {
    const callback = callbacks.get(callbackId);
    if (callback)
      callback({ event, id: eventId, payload: JSON.parse(payloadText) });
  }

  Object.defineProperty(window, "__TAVO_IPC__", {
    value: Object.freeze({
      invoke,
      registerCallback,
      unregisterCallback,
      deliver,
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
