import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { invoke, listen, subscribe, type Ipc, type IpcEvent } from "../../src/bridge";
import { errorText } from "../../src/errors";

// A stand-in for the window's IPC script: records calls, answers them as
// the test says, and delivers events to registered callbacks.
class FakeIpc implements Ipc {
  calls: Array<[string, Record<string, unknown>]> = [];
  callbacks = new Map<number, (event: IpcEvent) => void>();
  answers = new Map<string, (args: Record<string, unknown>) => Promise<unknown>>();
  private next = 1;
  private eventIds = 100;

  invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push([name, args]);
    const answer = this.answers.get(name);
    if (answer) return answer(args);
    if (name === "plugin:event|listen") return Promise.resolve(this.eventIds++);
    if (name === "plugin:event|unlisten") return Promise.resolve(null);
    return Promise.reject(`Command ${name} not found`);
  }
  registerCallback(callback: (event: IpcEvent) => void): number {
    const id = this.next++;
    this.callbacks.set(id, callback);
    return id;
  }
  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }
  emit(event: string, payload: unknown) {
    for (const [id, callback] of this.callbacks) callback({ event, id, payload });
  }
}

let ipc: FakeIpc;
beforeEach(() => {
  ipc = new FakeIpc();
  vi.stubGlobal("window", { __TAVO_IPC__: ipc });
});
afterEach(() => vi.unstubAllGlobals());

describe("invoke", () => {
  it("sends the name and argument object and passes failures on unchanged", async () => {
    ipc.answers.set("echo", async (args) => args);
    await expect(invoke("echo", { ids: [1, 2] })).resolves.toEqual({ ids: [1, 2] });
    expect(ipc.calls).toEqual([["echo", { ids: [1, 2] }]]);
    await expect(invoke("requirements")).rejects.toBe("Command requirements not found");
    const appError = { kind: "Validation", detail: "aucune boutique ouverte" };
    ipc.answers.set("catalog_sync", () => Promise.reject(appError));
    await expect(invoke("catalog_sync", { full: true })).rejects.toBe(appError);
  });

  it("fails without the window's script", async () => {
    vi.stubGlobal("window", {});
    await expect(invoke("requirements")).rejects.toThrow("pont vers l'application absent");
  });
});

describe("listen", () => {
  it("delivers payloads until stopped, then unsubscribes at the window", async () => {
    const seen: unknown[] = [];
    const stop = await listen("bulk-progress", (payload) => seen.push(payload));
    expect(ipc.calls[0]).toEqual(["plugin:event|listen", { event: "bulk-progress", handler: 1 }]);
    ipc.emit("bulk-progress", { batch: 1, batches: 2, done: 10, total: 20 });
    stop();
    stop();
    ipc.emit("bulk-progress", { batch: 2 });
    expect(seen).toEqual([{ batch: 1, batches: 2, done: 10, total: 20 }]);
    expect(ipc.calls.filter(([name]) => name === "plugin:event|unlisten")).toEqual([
      ["plugin:event|unlisten", { event: "bulk-progress", eventId: 100 }],
    ]);
    expect(ipc.callbacks.size).toBe(0);
  });

  it("drops its callback when the window refuses the subscription", async () => {
    ipc.answers.set("plugin:event|listen", () => Promise.reject("invalid args `event` for command `listen`: …"));
    await expect(listen("a b", () => {})).rejects.toMatch(/^invalid args/);
    expect(ipc.callbacks.size).toBe(0);
  });

  it("a stop asked for before the subscription completed is carried out when it does", async () => {
    let finish!: (id: number) => void;
    ipc.answers.set("plugin:event|listen", () => new Promise((resolve) => (finish = resolve)));
    const seen: unknown[] = [];
    const stop = subscribe("sync-progress", (payload) => seen.push(payload));
    stop();
    ipc.emit("sync-progress", { done: 1 });
    finish(7);
    await new Promise((resolve) => setTimeout(resolve, 0));
    ipc.emit("sync-progress", { done: 2 });
    expect(seen).toEqual([]);
    expect(ipc.calls.at(-1)).toEqual(["plugin:event|unlisten", { event: "sync-progress", eventId: 7 }]);
  });
});

describe("errorText", () => {
  it.each([
    [{ kind: "Validation", detail: "aucune boutique ouverte" }, "Données invalides : aucune boutique ouverte"],
    [{ kind: "Network", detail: "délai dépassé" }, "Boutique injoignable : délai dépassé"],
    [
      { kind: "ModuleOutdated", detail: { required: "0.20.0", installed: "0.9.0" } },
      "Module à mettre à jour : 0.20.0 requis",
    ],
    ["Command catalog_qery not found", "Command catalog_qery not found"],
    [new Error("pont vers l'application absent"), "pont vers l'application absent"],
  ])("%j reads %s", (failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});
