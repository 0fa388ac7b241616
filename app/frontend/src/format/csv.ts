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
