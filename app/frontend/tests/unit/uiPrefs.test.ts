import { describe, expect, it, vi } from "vitest";

import { parseUiPrefs, UI_PREFS_DEFAULTS, UiPrefsStore, type PrefsCommands } from "../../src/shop/uiPrefs";

describe("parseUiPrefs", () => {
  it.each([
    [null, { staleHours: 4, prepareStateId: null, shippedStateId: null }],
    ['{"staleHours":12}', { staleHours: 12, prepareStateId: null, shippedStateId: null }],
    ['{"prepareStateId":3,"shippedStateId":4}', { staleHours: 4, prepareStateId: 3, shippedStateId: 4 }],
    [
      '{"staleHours":8,"theme":"sombre"}',
      { staleHours: 8, prepareStateId: null, shippedStateId: null, theme: "sombre" },
    ],
    ["pas du json", { staleHours: 4, prepareStateId: null, shippedStateId: null }],
    ["[1,2]", { staleHours: 4, prepareStateId: null, shippedStateId: null }],
    ["null", { staleHours: 4, prepareStateId: null, shippedStateId: null }],
    ['{"staleHours":"12","prepareStateId":-1}', { staleHours: 4, prepareStateId: null, shippedStateId: null }],
  ])("%j gives %j", (text, prefs) => {
    expect(parseUiPrefs(text)).toEqual(prefs);
  });
});

function fakeCommands(stored: string | null) {
  const client = {
    stored,
    prefsGet: vi.fn(async () => client.stored),
    prefsSet: vi.fn(async (text: string) => {
      client.stored = text;
      return null;
    }),
  };
  return client;
}

describe("UiPrefsStore", () => {
  it("reads the back end once, then serves the cache", async () => {
    const client = fakeCommands('{"staleHours":12}');
    const store = new UiPrefsStore(client);
    expect(store.current()).toEqual(UI_PREFS_DEFAULTS);
    const [a, b] = await Promise.all([store.load(), store.load()]);
    expect(a.staleHours).toBe(12);
    expect(b).toBe(a);
    await store.load();
    expect(client.prefsGet).toHaveBeenCalledTimes(1);
  });

  it("falls back to the defaults when the read fails", async () => {
    const client: PrefsCommands = {
      prefsGet: () => Promise.reject({ kind: "Validation", detail: "aucune boutique ouverte" }),
      prefsSet: async () => null,
    };
    await expect(new UiPrefsStore(client).load()).resolves.toEqual(UI_PREFS_DEFAULTS);
  });

  it("a save reaches the subscribers only once the back end kept it", async () => {
    const client = fakeCommands(null);
    const store = new UiPrefsStore(client);
    await store.load();
    const seen: number[] = [];
    store.subscribe(() => seen.push(store.current().staleHours));

    await store.save({ ...store.current(), staleHours: 24 });
    expect(client.prefsSet).toHaveBeenLastCalledWith('{"staleHours":24,"prepareStateId":null,"shippedStateId":null}');
    expect(seen).toEqual([24]);

    client.prefsSet.mockRejectedValueOnce({ kind: "Server", detail: "journal : disk full" });
    await expect(store.save({ ...store.current(), staleHours: 48 })).rejects.toMatchObject({ kind: "Server" });
    expect(store.current().staleHours).toBe(24);
    expect(seen).toEqual([24]);
  });

  it("after forget, the next shop's document is read and a load begun before is dropped", async () => {
    let answer!: (text: string) => void;
    const client = fakeCommands(null);
    client.prefsGet.mockImplementationOnce(() => new Promise<string>((resolve) => (answer = resolve)));
    const store = new UiPrefsStore(client);

    const stale = store.load();
    store.forget();
    client.stored = '{"staleHours":2}';
    const fresh = await store.load();
    answer('{"staleHours":72}');
    await stale;
    expect(fresh.staleHours).toBe(2);
    expect(store.current().staleHours).toBe(2);
  });
});
