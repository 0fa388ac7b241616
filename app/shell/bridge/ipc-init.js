// Injected by the window into every page document before the page's own
// scripts: the page's side of the command and event channel.
(() => {
  "use strict";
  const channel =
    window.webkit &&
    window.webkit.messageHandlers &&
    window.webkit.messageHandlers.tavo;
  const callbacks = new Map();
  let nextCallback = 1;
  const LOST = "réponse de l'application perdue";

  function invoke(name, args) {
    if (!channel) return Promise.reject("canal vers l'application absent");
    const payload = JSON.stringify(args === undefined ? {} : args);
    return channel.postMessage(String(name) + "\n" + payload).then((text) => {
      const reply = JSON.parse(text);
      // A large answer waits in the window, deflated, for the page to fetch it.
      if (reply.later !== undefined)
        return fetch(reply.later).then(heldReply).then(settle);
      return settle(reply);
    });
  }

  function heldReply(response) {
    if (!response.ok || !response.body) throw LOST;
    // The inflater is given small pieces: what it makes of one is made
    // without a frame.
    const inflated = response.body
      .pipeThrough(new TransformStream({ transform: cutInPieces }))
      .pipeThrough(new DecompressionStream("deflate-raw"));
    return readInSlices(inflated.getReader());
  }

  function settle(reply) {
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  // ---- A held answer read in slices ----
  //
  // Tens of megabytes of JSON parsed at once hold the page for most of a
  // second, and their text doubles what it costs in memory. The bytes are
  // read as they come instead: every array reached through objects alone
  // (the lists of an answer) is parsed a slice of its elements at a time,
  // the rest of the text once at the end with those arrays left empty, and
  // the slices then put back in order. The page is given back its frames
  // between slices. The value is the one JSON.parse gives for the whole text.

  // Elements parsed together: a few milliseconds of parsing.
  const SLICE_BYTES = 1 << 18;
  // Deflated bytes inflated at once, and inflated bytes read at once.
  const DEFLATED_PIECE = 1 << 14;
  const READ_PIECE = 1 << 19;
  // Work done before the page gets a frame.
  const BUDGET_MS = 25;
  const QUOTE = 0x22;
  const BACKSLASH = 0x5c;
  const COMMA = 0x2c;
  const COLON = 0x3a;
  const OPEN_OBJECT = 0x7b;
  const CLOSE_OBJECT = 0x7d;
  const OPEN_ARRAY = 0x5b;
  const CLOSE_ARRAY = 0x5d;

  const decoder = new TextDecoder();

  function cutInPieces(chunk, controller) {
    for (let at = 0; at < chunk.length; at += DEFLATED_PIECE)
      controller.enqueue(chunk.subarray(at, at + DEFLATED_PIECE));
  }
  const yieldFrame = () => new Promise((resolve) => setTimeout(resolve, 0));

  function joined(pieces) {
    if (pieces.length === 1) return pieces[0];
    let size = 0;
    for (const piece of pieces) size += piece.length;
    const whole = new Uint8Array(size);
    let at = 0;
    for (const piece of pieces) {
      whole.set(piece, at);
      at += piece.length;
    }
    return whole;
  }

  class SlicedJson {
    constructor() {
      // Open containers: { object, key (an object's last key read),
      // expectsKey, split (an array parsed in slices) }.
      this.levels = [];
      this.inString = false;
      this.escaped = false;
      // The text outside the split arrays.
      this.skeleton = [];
      // The array being split ({ path, slices }), and the bytes of its
      // elements not parsed yet.
      this.split = null;
      this.pending = [];
      this.pendingBytes = 0;
      // Whether the array was cut after a comma: an element must follow.
      this.cut = false;
      // A key being read: its bytes so far, quotes included.
      this.key = null;
      // The next backslash in the piece being read (-1: none).
      this.slashAt = -1;
      // Path text -> { path, slices }: a key given twice keeps its last array.
      this.arrays = new Map();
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
              this.parseSlice();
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
              const path = this.levels.slice(0, -1).map((open) => open.key);
              this.split = { path, slices: [] };
              this.cut = false;
              this.arrays.set(JSON.stringify(path), this.split);
            }
            break;
          }
          case CLOSE_OBJECT:
          case CLOSE_ARRAY: {
            const closed = this.levels.pop();
            if (closed !== undefined && closed.split) {
              this.keep(bytes.subarray(from, at));
              if (!this.parseSlice() && this.cut) throw new SyntaxError("JSON : élément manquant");
              this.split = null;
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

    // Parses the elements kept; whether there were any.
    parseSlice() {
      const text = decoder.decode(joined(this.pending));
      this.pending = [];
      this.pendingBytes = 0;
      if (text.trim() === "") return false;
      this.split.slices.push(JSON.parse("[" + text + "]"));
      return true;
    }

    value() {
      if (this.inString || this.levels.length > 0) throw new SyntaxError("JSON : texte incomplet");
      const root = JSON.parse(decoder.decode(joined(this.skeleton)));
      for (const { path, slices } of this.arrays.values()) {
        let target = root;
        for (const key of path) {
          const own =
            target !== null && typeof target === "object" && Object.getOwnPropertyDescriptor(target, key);
          target = own ? own.value : undefined;
        }
        if (!Array.isArray(target) || target.length > 0) continue;
        for (const slice of slices) for (const element of slice) target.push(element);
      }
      return root;
    }
  }

  async function readInSlices(reader) {
    const json = new SlicedJson();
    let started = performance.now();
    for (;;) {
      let read;
      try {
        read = await reader.read();
      } catch {
        throw LOST;
      }
      if (read.done) break;
      for (let at = 0; at < read.value.length; at += READ_PIECE) {
        json.push(read.value.subarray(at, at + READ_PIECE));
        if (performance.now() - started > BUDGET_MS) {
          await yieldFrame();
          started = performance.now();
        }
      }
    }
    return json.value();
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
