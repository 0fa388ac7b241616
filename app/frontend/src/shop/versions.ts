// Module versions as the shop and the application report them ("0.19",
// "0.19.0"): compared part by part, a missing part counting as 0.

function parts(version: string): number[] {
  return version.split(".").map((part) => {
    const number = Number.parseInt(part, 10);
    return Number.isNaN(number) ? 0 : number;
  });
}

/** The difference at the first part where `a` and `b` differ: below 0 when `a` is older, 0 when equal. */
export function compareVersions(a: string, b: string): number {
  const left = parts(a);
  const right = parts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const difference = (left[i] ?? 0) - (right[i] ?? 0);
    if (difference !== 0) return difference;
  }
  return 0;
}

/** True when `installed` is older than `bundled`: at the first differing part, its number is smaller. */
export function isOlderVersion(installed: string, bundled: string): boolean {
  return compareVersions(installed, bundled) < 0;
}
