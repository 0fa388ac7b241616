// The search box of a long list, typed key by key: what a row is searched on
// is lower-cased once per loaded list, not once per key and row, so that a
// key costs one scan of ready texts.

/** A row's searched fields; a missing one is searched as empty. */
export type SearchedFields<T> = (row: T) => ReadonlyArray<string | null | undefined>;

/** What a typed search looks for: trimmed and lower-cased; empty finds every row. */
function searchNeedle(search: string): string {
  return search.trim().toLowerCase();
}

/** Whether one of the fields, lower-cased, holds the needle (made by `searchNeedle`). */
function fieldsHold(fields: ReadonlyArray<string | null | undefined>, needle: string): boolean {
  return fields.some((text) => (text ?? "").toLowerCase().includes(needle));
}

// Separates a row's fields in its search text: no typed search holds it, so
// a match never spans two fields. Lower-casing the joined fields gives the
// fields lower-cased one by one: the break is no letter, so no letter's
// lower case (a final sigma's) depends on a neighbouring field.
const FIELD_BREAK = "\u0000";

// How long one slice of the texts prepared ahead of the first key may take:
// frames keep coming meanwhile.
const SLICE_MS = 8;

// Rows whose texts are joined into one string: a few hundred small strings
// per list instead of one per row cost less memory and are searched with one
// scan each.
const ROWS_PER_CHUNK = 256;

/**
 * A loaded list made ready for its search box: each row's searched fields
 * lower-cased once, ahead of the first key (`prepareAhead`) or when a search
 * first needs them, and kept while the list is the same. The texts are kept
 * joined a chunk of rows at a time, each field followed by the break.
 */
export class SearchIndex<T> {
  readonly rows: T[];
  private readonly fields: SearchedFields<T>;
  /** The chunks' texts in list order, complete once they cover `rows`. */
  private readonly chunks: string[] = [];
  /** Where each row's text starts in its chunk's. */
  private readonly starts: Int32Array;

  constructor(rows: T[], fields: SearchedFields<T>) {
    this.rows = rows;
    this.fields = fields;
    this.starts = new Int32Array(rows.length);
  }

  /** The searched fields of the row at a position, lower-cased, each followed by the break. */
  searchText(at: number): string {
    this.fill(Infinity);
    const chunk = Math.floor(at / ROWS_PER_CHUNK);
    const next = at + 1;
    const end = next % ROWS_PER_CHUNK === 0 || next === this.rows.length ? undefined : this.starts[next];
    return this.chunks[chunk].slice(this.starts[at], end);
  }

  /**
   * Lower-cases the texts a slice at a time between frames, so that the
   * first key typed finds them ready; the returned function stops it. A
   * search meanwhile finishes them itself.
   */
  prepareAhead(): () => void {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const slice = () => {
      timer = this.fill(performance.now() + SLICE_MS) ? undefined : setTimeout(slice, 0);
    };
    timer = setTimeout(slice, 0);
    return () => clearTimeout(timer);
  }

  /**
   * The test of the row at a position of the list against a typed search,
   * as `fieldsHold` answers it; null when the search finds every row.
   */
  matcher(search: string): ((at: number) => boolean) | null {
    const needle = searchNeedle(search);
    if (needle === "") return null;
    if (needle.includes(FIELD_BREAK)) return (at) => fieldsHold(this.fields(this.rows[at]), needle);
    this.fill(Infinity);
    const found = new Uint8Array(this.rows.length);
    const { chunks, starts } = this;
    for (let chunk = 0; chunk < chunks.length; chunk++) {
      const text = chunks[chunk];
      const first = chunk * ROWS_PER_CHUNK;
      const end = Math.min(first + ROWS_PER_CHUNK, this.rows.length);
      let row = first;
      // The needle holds no break: a match lies in one field of one row.
      for (let at = text.indexOf(needle); at !== -1;) {
        while (row + 1 < end && starts[row + 1] <= at) row++;
        found[row] = 1;
        if (row + 1 === end) break;
        at = text.indexOf(needle, starts[row + 1]);
      }
    }
    return (at) => found[at] === 1;
  }

  /** Adds chunks until every row is in one (true) or the time `until` has passed. */
  private fill(until: number): boolean {
    const { rows, chunks } = this;
    // One array of pieces for every chunk: a new one per chunk would be as
    // much garbage as the texts themselves.
    const pieces: string[] = [];
    while (chunks.length * ROWS_PER_CHUNK < rows.length) {
      chunks.push(this.chunk(chunks.length * ROWS_PER_CHUNK, pieces));
      if (performance.now() >= until) return false;
    }
    return true;
  }

  /** The lower-cased text of the rows from `first`, their starts noted; `pieces` is scratch. */
  private chunk(first: number, pieces: string[]): string {
    const { rows, starts } = this;
    const end = Math.min(first + ROWS_PER_CHUNK, rows.length);
    pieces.length = 0;
    // Where each row's pieces start.
    const rowPieces: number[] = [];
    let length = 0;
    for (let at = first; at < end; at++) {
      starts[at] = length;
      rowPieces.push(pieces.length);
      for (const field of this.fields(rows[at])) {
        const text = field ?? "";
        pieces.push(text, FIELD_BREAK);
        length += text.length + 1;
      }
    }
    rowPieces.push(pieces.length);
    const lowered = pieces.join("").toLowerCase();
    if (lowered.length === length) return lowered;
    // A letter whose lower case is longer (a dotted capital I) moved the
    // starts: they are found row by row.
    const texts: string[] = [];
    length = 0;
    for (let at = first; at < end; at++) {
      starts[at] = length;
      const text = pieces
        .slice(rowPieces[at - first], rowPieces[at - first + 1])
        .join("")
        .toLowerCase();
      texts.push(text);
      length += text.length;
    }
    return texts.join("");
  }
}
