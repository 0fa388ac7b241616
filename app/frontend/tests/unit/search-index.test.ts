import { describe, expect, test, vi } from "vitest";

import { SearchIndex } from "../../src/ui/searchIndex";

type Fields = Array<string | null>;

describe("the search index of a loaded list", () => {
  const rows: Fields[] = [
    ["Élodie", "Dupont", "elodie@exemple.fr", null],
    ["Marie", "MARTIN", "m@exemple.fr", "6A123"],
    // A capital sigma ends its field: lower-cased as a final sigma, whatever the next field starts with.
    ["ΟΔΟΣ", "Athina", "", ""],
    ["a\u0000b", "", "", ""],
  ];
  const index = new SearchIndex(rows, (row) => row);
  const found = (search: string) => {
    const matches = index.matcher(search);
    return matches === null ? null : rows.flatMap((_, at) => (matches(at) ? [at] : []));
  };

  test.each<[string, string, number[] | null]>([
    ["an empty search finds every row", "", null],
    ["so does a blank one", "   ", null],
    ["case and blanks around do not count", "  DUP ", [0]],
    ["accents count: none is folded", "elo", [0]],
    ["an accent typed finds it", "ÉLO", [0]],
    ["a match never spans two fields", "mariemartin", []],
    ["a missing field is searched as empty", "null", []],
    ["a final sigma stays final beside the next field", "οδος", [2]],
    ["the non-final sigma does not find it", "οδοσ", []],
    ["a search holding the fields' break looks field by field", "a\u0000b", [3]],
    ["that break never joins two fields", "\u0000athina", []],
  ])("%s", (_name, search, expected) => {
    expect(found(search)).toEqual(expected);
  });

  test("the texts are lower-cased once per list, not once per key", () => {
    let reads = 0;
    const counted = new SearchIndex(rows, (row) => {
      reads += 1;
      return row;
    });
    counted.matcher("mar");
    counted.matcher("mart");
    expect(reads).toBe(rows.length);
    expect(counted.searchText(1)).toBe("marie\u0000martin\u0000m@exemple.fr\u00006a123\u0000");
  });
});

describe("a long list's texts, kept a chunk of rows at a time", () => {
  // Chunks of several hundred rows, one row's fields longer once lower-cased
  // (a dotted capital I) in some of them, matches at a chunk's edges.
  const rows: Fields[] = Array.from({ length: 1_000 }, (_, i) => [
    i % 97 === 5 ? "İSTANBUL İzmir" : `Client ${i}`,
    i % 3 === 0 ? null : `c${i}@exemple.fr`,
    i % 11 === 0 ? "ΟΔΟΣ" : "",
    String(i),
  ]);
  const index = new SearchIndex(rows, (row) => row);
  const reference = (needle: string) =>
    rows.flatMap((row, at) => (row.some((text) => (text ?? "").toLowerCase().includes(needle)) ? [at] : []));

  test.each([
    "client 25",
    "255",
    "c999@",
    "client 0",
    "i̇stanbul",
    "i̇zmir 25",
    "stanbul",
    "ul i̇",
    "οδος",
    "z",
    "1\u0000c",
  ])("%s finds the rows a field-by-field search finds", (needle) => {
    const matches = index.matcher(needle)!;
    expect(rows.flatMap((_, at) => (matches(at) ? [at] : []))).toEqual(reference(needle));
  });

  test("each row's text is its own, wherever its chunk's letters grew", () => {
    expect(index.searchText(5)).toBe("i̇stanbul i̇zmir\u0000c5@exemple.fr\u0000\u00005\u0000");
    expect(index.searchText(6)).toBe("client 6\u0000\u0000\u00006\u0000");
    expect(index.searchText(990)).toBe("client 990\u0000\u0000οδος\u0000990\u0000");
  });
});

describe("texts prepared ahead of the first key", () => {
  const rows = Array.from({ length: 30_000 }, (_, i) => [`Client ${i}`, `c${i}@exemple.fr`]);
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  test("a search while they are prepared finds every row, the last ones too", async () => {
    const index = new SearchIndex(rows, (row) => row);
    const stop = index.prepareAhead();
    await settle();
    const matches = index.matcher("C29999@")!;
    expect(rows.filter((_, at) => matches(at))).toEqual([rows[29_999]]);
    stop();
  });

  test("they are made by themselves, each row's fields read once: a search then reads none", async () => {
    let reads = 0;
    const index = new SearchIndex(rows, (row) => {
      reads += 1;
      return row;
    });
    index.prepareAhead();
    expect(reads).toBe(0);
    await vi.waitFor(() => expect(reads).toBe(rows.length));
    expect(index.matcher("client 1")).not.toBeNull();
    expect(reads).toBe(rows.length);
    expect(index.searchText(7)).toBe("client 7\u0000c7@exemple.fr\u0000");
  });

  test("stopped, they are left to the first search", async () => {
    let reads = 0;
    const index = new SearchIndex(rows, (row) => {
      reads += 1;
      return row;
    });
    index.prepareAhead()();
    await settle();
    expect(reads).toBe(0);
  });
});
