// The CSV files the page writes itself: cells joined by ";", every row (the
// last one too) ended by CR LF, and a cell holding ";", a double quote or a
// line feed enclosed in double quotes with its inner quotes doubled, so that a
// spreadsheet reads multi-line texts back whole.

export function csvCell(value: string): string {
  return /[;"\n]/u.test(value) ? `"${value.replace(/"/gu, '""')}"` : value;
}

export function csvText(rows: ReadonlyArray<ReadonlyArray<string>>): string {
  return rows.map((row) => `${row.map(csvCell).join(";")}\r\n`).join("");
}

// The list exports (orders, customers, catalogue of the export tab) keep one
// line per record: every run of line breaks in a cell becomes one blank, and
// only ";" or a double quote encloses the cell.
export function flatCsvCell(value: string): string {
  const flat = value.replace(/[\r\n]+/gu, " ");
  return /[;"]/u.test(flat) ? `"${flat.replace(/"/gu, '""')}"` : flat;
}

export function flatCsvText(rows: ReadonlyArray<ReadonlyArray<string>>): string {
  return rows.map((row) => `${row.map(flatCsvCell).join(";")}\r\n`).join("");
}

/** Two decimals and a decimal comma, without digit grouping, as a spreadsheet reads it; other texts as they are. */
export function csvAmount(value: string): string {
  const number = Number(value);
  return value.trim() !== "" && Number.isFinite(number) ? number.toFixed(2).replace(".", ",") : value;
}
