import { describe, expect, it } from "vitest";

import { createCommandClient } from "../../src/api/client";
import { COMMAND_NAMES } from "../../src/api/generated";
import { PENDING_COMMANDS } from "../../src/api/pending";

describe("commands the back end does not answer yet", () => {
  it("are exactly those missing from the generated table", () => {
    const answered = new Set<string>(COMMAND_NAMES);
    const stillPending = PENDING_COMMANDS.filter((name) => answered.has(name));
    expect(stillPending, "answered now: move them out of api/pending.ts").toEqual([]);
    expect(new Set(PENDING_COMMANDS).size).toBe(PENDING_COMMANDS.length);
    console.log(`${PENDING_COMMANDS.length} commands pending, ${COMMAND_NAMES.length} answered`);
  });

  it("every command, answered or pending, has one client method sending it", async () => {
    const sent = new Set<string>();
    const client = createCommandClient(async (name) => {
      sent.add(name);
      return null as never;
    });
    for (const method of Object.values(client)) {
      const call = method as (...args: unknown[]) => Promise<unknown>;
      await call().catch(() => undefined);
    }
    expect([...sent].sort()).toEqual([...COMMAND_NAMES, ...PENDING_COMMANDS].sort());
  });
});
