// Module versions as the shop and the application report them ("0.19",
// "0.19.0"): compared part by part, a missing part counting as 0.

function parts(version: string): number[] {
  return version.split(".").map((part) => {
    const number = Number.parseInt(part, 10);
    return Number.isNaN(number) ? 0 : number;
  });
}

/** True when `installed` is older than `bundled`: at the first differing part, its number is smaller. */
export function isOlderVersion(installed: string, bundled: string): boolean {
  const a = parts(installed);
  const b = parts(bundled);
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    const left = a[i] ?? 0;
    const right = b[i] ?? 0;
    if (left !== right) return left < right;
  }
  return false;
}
