// The window's IPC script receiving a large answer: held by the window,
// deflated, fetched and cut in slices by the script's worker, parsed by the
// page. Its value must be the one JSON.parse gives for the whole text,
// however the bytes are cut on their way.

import { describe, expect, it } from "vitest";

import script from "../../../shell/bridge/ipc-init.js?raw";
import type { Ipc } from "../../src/bridge";

const LOST = "réponse de l'application perdue";

// A random but repeatable sequence.
function randoms(seed: number) {
  let state = seed;
  return (below: number) => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return state % below;
  };
}

// The bytes in pieces of 1 to `largest` bytes.
function pieces(bytes: Uint8Array, largest: number, seed: number): Uint8Array[] {
  const random = randoms(seed);
  const out: Uint8Array[] = [];
  for (let at = 0; at < bytes.length;) {
    const size = 1 + random(largest);
    out.push(bytes.subarray(at, at + size));
    at += size;
  }
  return out;
}

interface Held {
  status?: number;
  body: Uint8Array;
  largest?: number;
}

type Fetch = (path: string) => Promise<Response>;

// What the script's workers did: how many were started and ended, and the
// reads each was asked for.
interface Workers {
  started: number;
  ended: number;
  reads: number;
}

// The script's worker, run on this thread from the same script: every
// message is cloned and delivered in a task of its own, as between threads.
// `failing` makes it fail to start, as a worker whose script cannot load.
function workerClass(fetch: Fetch, workers: Workers, failing = false) {
  return class {
    onmessage: ((event: { data: unknown }) => void) | null = null;
    onerror: (() => void) | null = null;
    private ended = false;
    private readonly scope = {
      onmessage: null as ((event: { data: unknown }) => void) | null,
      postMessage: (data: unknown) =>
        setTimeout(() => {
          if (!this.ended) this.onmessage?.({ data: structuredClone(data) });
        }),
    };

    constructor(path: string) {
      expect(path).toBe("/.bridge/ipc-init.js");
      workers.started += 1;
      if (failing) setTimeout(() => this.onerror?.());
      else new Function("window", "fetch", "self", script)(undefined, fetch, this.scope);
    }

    postMessage(data: { path?: string }) {
      if (data.path !== undefined) workers.reads += 1;
      setTimeout(() => {
        if (!this.ended) this.scope.onmessage?.({ data: structuredClone(data) });
      });
    }

    terminate() {
      this.ended = true;
      workers.ended += 1;
    }
  };
}

// The script run against a window that holds every answer: the posted text
// says where to fetch it (the nth answer at /.reply/n), and the fetch gives
// that answer's bytes in pieces.
function bridgeHolding(
  held: Held | Held[],
  workers: Workers = { started: 0, ended: 0, reads: 0 },
  failing = false,
): Ipc {
  const answers = Array.isArray(held) ? held : [held];
  let posted = 0;
  const fetch = (path: string) => {
    const answer = answers[Number(path.replace("/.reply/", "")) - 1];
    expect(answer).toBeDefined();
    const parts = pieces(answer.body, answer.largest ?? 4096, answer.body.length);
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        const next = parts.shift();
        if (next) controller.enqueue(next);
        else controller.close();
      },
    });
    return Promise.resolve(new Response(body, { status: answer.status ?? 200 }));
  };
  const window: Record<string, unknown> = {
    webkit: {
      messageHandlers: {
        tavo: { postMessage: () => Promise.resolve(JSON.stringify({ later: `/.reply/${(posted += 1)}` })) },
      },
    },
    Worker: workerClass(fetch, workers, failing),
  };
  new Function("window", script)(window);
  return window.__TAVO_IPC__ as Ipc;
}

const deflated = async (text: string) =>
  new Uint8Array(
    await new Response(new Blob([text]).stream().pipeThrough(new CompressionStream("deflate-raw"))).arrayBuffer(),
  );
const receive = async (text: string, largest?: number) =>
  bridgeHolding({ body: await deflated(text), largest }).invoke("any", {});

function customers(count: number) {
  const random = randoms(7);
  const names = ["Élodie", 'Jean "JJ"', "Zoë [x]", "a,b:c{d}", "back\\slash", "日本", "emoji 😀", ""];
  return Array.from({ length: count }, (_, at) => ({
    id: at + 1,
    firstname: names[random(names.length)],
    lastname: names[random(names.length)] + at,
    company: random(3) === 0 ? "Société [Dupont], {SARL}" : "",
    groupIds: random(4) === 0 ? [3, 4 + random(5)] : [3],
    nested: { list: [[1, 2], { "]": "[" }], empty: [] },
    spent: (random(1_000_000) / 100).toFixed(6),
  }));
}

// Generous: the pieces are many, and the suite may share a loaded machine.
describe("a held answer", { timeout: 30_000 }, () => {
  it("arrives whole and in order, however its bytes are cut", async () => {
    const value = { items: customers(12_000), groups: [{ id: 3, name: "Client" }], cachedAt: "2026-12-18" };
    const text = JSON.stringify({ ok: true, value });
    expect(text.length).toBeGreaterThan(1 << 20);
    for (const largest of [251, 65_536]) expect(await receive(text, largest)).toEqual(value);
  });

  it("gives what JSON.parse gives for the whole text", async () => {
    const texts = [
      '{"ok":true,"value":[1,2,[3,[4]],{"a":[5]}]}',
      '{"ok":true,"value":{"a":[1],"a":[2,3],"b":[4],"b":5,"c":6,"c":[7]}}',
      '{"ok":true,"value":{"__proto__":[1,2],"x\\"]":[{"y":[8]}],"\\u0061":[9]}}',
      ' { "ok" : true , "value" : { "items" : [ ] , "more" : [ {"k" :[ 1 , 2 ]} , "[," ] } } ',
      '{"ok":true,"value":{"deep":{"er":{"list":["é","😀",null,true,-1.5e3]}}}}',
      '{"ok":true,"value":"a [string], {not} a list"}',
    ];
    for (const text of texts) {
      const expected = JSON.parse(text).value;
      for (const largest of [2, 1000]) {
        const got = await receive(text, largest);
        expect(got).toEqual(expected);
        expect(JSON.stringify(got)).toBe(JSON.stringify(expected));
      }
    }
  });

  it("rejects with the command's own error", async () => {
    const error = { kind: "Validation", detail: "x".repeat(100) };
    await expect(receive(JSON.stringify({ ok: false, error }), 5)).rejects.toEqual(error);
  });

  it("rejects a text JSON.parse refuses, and an answer lost or damaged", async () => {
    const many = Array.from({ length: 60_000 }, (_, at) => at);
    for (const text of [
      '{"ok":true,"value":[1,]}',
      `{"ok":true,"value":[${many.join(",")},]}`,
      '{"ok":true,"value":[1,2}',
      '{"ok":true,"value":[1,2]',
    ]) {
      await expect(receive(text, text.length > 1000 ? 4096 : 9)).rejects.toBeInstanceOf(SyntaxError);
    }
    const body = await deflated('{"ok":true,"value":[1]}');
    await expect(bridgeHolding({ status: 404, body: new Uint8Array() }).invoke("any", {})).rejects.toBe(LOST);
    await expect(bridgeHolding({ body: body.subarray(0, body.length - 3) }).invoke("any", {})).rejects.toBe(LOST);
    await expect(bridgeHolding({ body: new Uint8Array([0xff, 0xfe, 1, 2]) }).invoke("any", {})).rejects.toBe(LOST);
    await expect(bridgeHolding({ body }, undefined, true).invoke("any", {})).rejects.toBe(LOST);
  });

  it("reads answers held together each whole, and ends the worker once idle", async () => {
    const values = [customers(3_000), { list: customers(2_000), more: [1, 2] }, customers(1)];
    const helds = await Promise.all(
      values.map(async (value, at) => ({
        body: await deflated(JSON.stringify({ ok: true, value })),
        largest: 100 + at,
      })),
    );
    const workers = { started: 0, ended: 0, reads: 0 };
    const ipc = bridgeHolding(
      [
        ...helds,
        { body: helds[0].body.subarray(0, 50) },
        { body: await deflated('{"ok":true,"value":[1,]}') },
        helds[2],
      ],
      workers,
    );
    const outcomes = await Promise.allSettled(["a", "b", "c", "d", "e"].map((name) => ipc.invoke(name, {})));
    expect(outcomes.slice(0, 3)).toEqual(values.map((value) => ({ status: "fulfilled", value })));
    expect(outcomes[3]).toEqual({ status: "rejected", reason: LOST });
    expect(outcomes[4]).toMatchObject({ status: "rejected", reason: expect.any(SyntaxError) });
    expect(workers).toEqual({ started: 1, ended: 1, reads: 5 });
    // A later answer starts a worker again.
    await expect(ipc.invoke("f", {})).resolves.toEqual(values[2]);
    expect(workers).toEqual({ started: 2, ended: 2, reads: 6 });
  });
});
