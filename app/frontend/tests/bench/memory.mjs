// The memory of the window and of its WebKit web process, read from /proc:
// resident now (VmRSS), at its peak (VmHWM), and the peak set back to now so
// that the next reading is the peak of one action.

import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync, writeFileSync } from "node:fs";

// The newest process started from `binary` (the window WebKitWebDriver started).
export function processOf(binary) {
  const pids = execFileSync("pgrep", ["-f", binary], { encoding: "utf8" }).trim().split("\n");
  return pids.at(-1);
}

function parentOf(pid) {
  try {
    // The name in parentheses may hold spaces: the fields after it are fixed.
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1];
  } catch {
    return null;
  }
}

function nameOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

// The window's web process: a descendant named WebKitWebProcess (the kernel
// keeps 15 characters of the name), under a sandbox launcher or not.
export function webProcessOf(windowPid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (/^\d+$/.test(entry)) parents.set(entry, parentOf(entry));
  }
  const descends = (pid) => {
    for (let at = parents.get(pid); at && at !== "0"; at = parents.get(at)) if (at === windowPid) return true;
    return false;
  };
  const found = [...parents.keys()].filter((pid) => nameOf(pid).startsWith("WebKitWebProces") && descends(pid));
  return found.at(-1) ?? null;
}

// `field` in MiB: "VmRSS" now, "VmHWM" the peak.
export function memoryMiB(pid, field = "VmRSS") {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(status.match(new RegExp(`^${field}:\\s+(\\d+)`, "m"))[1]) / 1024;
}

// Sets the peak back to the present resident size; false where the kernel
// refuses it (the peak then covers the process's whole life).
export function resetPeak(pid) {
  try {
    writeFileSync(`/proc/${pid}/clear_refs`, "5");
    return true;
  } catch {
    return false;
  }
}
