import { afterEach, beforeEach, expect, it, vi } from "vitest";

import { listenEvent } from "../../src/api";
import type { BulkProgress } from "../../src/api";
import { FakeIpc } from "./fakeIpc";

let ipc: FakeIpc;
beforeEach(() => {
  ipc = new FakeIpc();
  vi.stubGlobal("window", { __TAVO_IPC__: ipc });
});
afterEach(() => vi.unstubAllGlobals());

it("delivers an event's payloads to its listener until it stops", async () => {
  const seen: BulkProgress[] = [];
  const stop = await listenEvent("bulk-progress", (payload) => seen.push(payload));
  expect(ipc.calls[0]).toEqual(["plugin:event|listen", { event: "bulk-progress", handler: 1 }]);
  ipc.emit("bulk-progress", { done: 500, total: 1200, batch: 1, batches: 3 });
  stop();
  ipc.emit("bulk-progress", { done: 1000, total: 1200, batch: 2, batches: 3 });
  expect(seen).toEqual([{ done: 500, total: 1200, batch: 1, batches: 3 }]);
});
