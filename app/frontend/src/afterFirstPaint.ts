// A hidden window draws no frames: the work then waits at most this long.
const LATEST_MS = 2000;

/**
 * Runs `work` once, after the first frame of the page has been drawn: the
 * second animation frame only comes once the first has been shown, and the
 * timer leaves that frame's own work done. Returns a cancel function.
 */
export function afterFirstPaint(work: () => void): () => void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    cancel();
    work();
  };
  let timer = 0;
  let frame = window.requestAnimationFrame(() => {
    frame = window.requestAnimationFrame(() => {
      frame = 0;
      timer = window.setTimeout(run, 0);
    });
  });
  const latest = window.setTimeout(run, LATEST_MS);
  function cancel() {
    window.cancelAnimationFrame(frame);
    window.clearTimeout(timer);
    window.clearTimeout(latest);
  }
  return () => {
    done = true;
    cancel();
  };
}
