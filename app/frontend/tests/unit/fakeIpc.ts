import type { Ipc, IpcEvent } from "../../src/bridge";

// Stands in for the window's IPC script: records every call and answers as
// the test says (by default with null).
export class FakeIpc implements Ipc {
  calls: Array<[string, Record<string, unknown>]> = [];
  answers = new Map<string, (args: Record<string, unknown>) => Promise<unknown>>();
  callbacks = new Map<number, (event: IpcEvent) => void>();
  private nextCallback = 1;
  private nextEvent = 100;

  invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push([name, args]);
    const answer = this.answers.get(name);
    if (answer) return answer(args);
    if (name === "plugin:event|listen") return Promise.resolve(this.nextEvent++);
    return Promise.resolve(null);
  }
  registerCallback(callback: (event: IpcEvent) => void): number {
    const id = this.nextCallback++;
    this.callbacks.set(id, callback);
    return id;
  }
  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }
  emit(event: string, payload: unknown): void {
    for (const [id, callback] of this.callbacks) callback({ event, id, payload });
  }
  /** Answers `name` only when the test settles the returned handle. */
  defer(name: string): { resolve: (value: unknown) => void; reject: (error: unknown) => void } {
    const handle = { resolve: (_: unknown) => {}, reject: (_: unknown) => {} };
    this.answers.set(
      name,
      () =>
        new Promise((resolve, reject) => {
          handle.resolve = resolve;
          handle.reject = reject;
        }),
    );
    return handle;
  }
}
