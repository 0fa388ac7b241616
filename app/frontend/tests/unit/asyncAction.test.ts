import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { AsyncAction } from "../../src/state/asyncAction";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe("AsyncAction", () => {
  it("runs once at a time: a second run while one is in progress does not call the operation", async () => {
    const gate = deferred<string>();
    const operation = vi.fn((id: number) => gate.promise.then((value) => `${value} ${id}`));
    const action = new AsyncAction(operation);

    const first = action.run(1);
    await expect(action.run(2)).resolves.toBeUndefined();
    expect(operation).toHaveBeenCalledTimes(1);
    expect(action.running).toBe(true);
    gate.resolve("ok");
    await expect(first).resolves.toBe("ok 1");
    expect(action.running).toBe(false);
    await expect(action.run(3)).resolves.toBe("ok 3");
  });

  it("marks a run slow after 300 ms and clears every mark when it ends", async () => {
    const gate = deferred<number>();
    const action = new AsyncAction(() => gate.promise);
    const states: Array<[boolean, boolean]> = [];
    action.subscribe(() => states.push([action.running, action.slow]));

    const run = action.run();
    await vi.advanceTimersByTimeAsync(299);
    expect(action.slow).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(action.slow).toBe(true);
    gate.resolve(5);
    await run;
    expect(states).toEqual([
      [true, false],
      [true, true],
      [false, false],
    ]);
  });

  it.each([
    [{ kind: "Validation", detail: "aucune boutique ouverte" }, "Données invalides : aucune boutique ouverte"],
    [{ kind: "Conflict", detail: 4 }, "Lignes modifiées entre-temps : 4"],
    ["Command bulk_aply not found", "Command bulk_aply not found"],
    [new TypeError("x is not a function"), "x is not a function"],
  ])("a failure %j resolves with nothing and reads %s", async (failure, text) => {
    const action = new AsyncAction(() => Promise.reject(failure));
    await expect(action.run()).resolves.toBeUndefined();
    expect(action.error).toBe(text);
    expect(action.running).toBe(false);
  });

  it("keeps the error until the next run or clearError, and survives an operation that throws at once", async () => {
    let fail = true;
    const action = new AsyncAction(() => {
      if (fail) throw new Error("refusé");
      return Promise.resolve("ok");
    });
    await action.run();
    expect(action.error).toBe("refusé");
    action.clearError();
    expect(action.error).toBeNull();
    await action.run();
    fail = false;
    const next = action.run();
    expect(action.error).toBeNull();
    await expect(next).resolves.toBe("ok");
  });
});
