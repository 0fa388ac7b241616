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

/**
 * A loaded list made ready for its search box: each row's searched fields
 * lower-cased and joined once, ahead of the first key (`prepareAhead`) or
 * when a search first needs them, and kept while the list is the same.
 */
export class SearchIndex<T> {
  readonly rows: T[];
  private readonly fields: SearchedFields<T>;
  /** The rows' texts in list order, complete once as long as `rows`. */
  private readonly texts: string[] = [];

  constructor(rows: T[], fields: SearchedFields<T>) {
    this.rows = rows;
    this.fields = fields;
  }

  /** Each row's searched fields, lower-cased, in list order. */
  searchTexts(): readonly string[] {
    this.fill(Infinity);
    return this.texts;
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
    const texts = this.searchTexts();
    return (at) => texts[at].includes(needle);
  }

  /** Adds texts until every row has one (true) or the time `until` has passed. */
  private fill(until: number): boolean {
    const { rows, texts, fields } = this;
    while (texts.length < rows.length) {
      texts.push(fields(rows[texts.length]).join(FIELD_BREAK).toLowerCase());
      // The clock is read every few hundred rows, not every row.
      if (texts.length % 256 === 0 && performance.now() >= until) return false;
    }
    return true;
  }
}
