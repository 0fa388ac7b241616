// A table body (or a list of cards) that draws only the rows its scrolling
// box shows, and a few around them: a table of thousands of lines costs the
// page what a screenful does. The rows not drawn are stood in for by the
// body's own space above and below them (`ui/windowed.css`), so the scroll
// bar, the sticky headings and what the rows' selectors find stay those of a
// whole table.

import "./windowed.css";

import {
  createElement,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from "react";

import { ESTIMATED_ROW_HEIGHT, ESTIMATED_VIEW_HEIGHT, rowWindow, type RowWindow } from "./rowWindow";

interface Props<T> {
  rows: readonly T[];
  /** One element with its key (a `<tr>` in a table body), for the row at `index` of `rows`. */
  children: (row: T, index: number) => ReactNode;
  /** A table body, or a block holding one card per row. */
  as?: "tbody" | "div";
  className?: string;
}

export function WindowedRows<T>({ rows, children, as: Body = "tbody", className }: Props<T>) {
  const body = useRef<HTMLElement>(null);
  // Found once the body is in the document; null when the document scrolls.
  const scroller = useRef<HTMLElement | null | undefined>(undefined);
  const [rowHeight, setRowHeight] = useState(ESTIMATED_ROW_HEIGHT);
  const [shown, setShown] = useState<RowWindow>(() =>
    rowWindow(0, ESTIMATED_VIEW_HEIGHT, ESTIMATED_ROW_HEIGHT, rows.length),
  );
  const count = rows.length;

  // Whether the view was scrolled to its end when the rows drawn last changed.
  const atEnd = useRef(false);

  const follow = useCallback(() => {
    const element = body.current;
    if (!element) return;
    scroller.current ??= scrollerOf(element);
    const box = scroller.current ?? document.scrollingElement;
    atEnd.current = box !== null && box.scrollTop > 0 && box.scrollTop + box.clientHeight >= box.scrollHeight - 1;
    const view = viewOf(element, scroller.current);
    const next = rowWindow(view.top, view.height, rowHeight, count);
    setShown((old) => (old.first === next.first && old.end === next.end ? old : next));
  }, [rowHeight, count]);

  // Rows drawn in place of their stand-in may be a little higher or lower
  // than it: a view scrolled to its end is kept there, the last row in view.
  useLayoutEffect(() => {
    const box = scroller.current ?? document.scrollingElement;
    if (atEnd.current && box) box.scrollTop = box.scrollHeight;
  }, [shown]);

  // The first rows drawn give the height of every row: they are laid out
  // alike. It is taken once, so that the space standing for the rows not
  // drawn does not change under a scroll.
  const measured = useRef(false);
  useLayoutEffect(() => {
    const element = body.current;
    const drawn = element?.children.length ?? 0;
    if (measured.current || !element || drawn === 0) return;
    const top = element.children[0].getBoundingClientRect().top;
    const bottom = element.children[drawn - 1].getBoundingClientRect().bottom;
    // Not laid out yet (a hidden tab): the next rows will tell.
    if (bottom <= top) return;
    measured.current = true;
    setRowHeight((bottom - top) / drawn);
  }, [rows]);

  useLayoutEffect(follow, [follow]);

  useEffect(() => {
    const element = body.current;
    if (!element) return;
    scroller.current ??= scrollerOf(element);
    const box = scroller.current;
    const target: EventTarget = box ?? window;
    target.addEventListener("scroll", follow, { passive: true });
    const resized = new ResizeObserver(follow);
    resized.observe(box ?? document.documentElement);
    return () => {
      target.removeEventListener("scroll", follow);
      resized.disconnect();
    };
  }, [follow]);

  const first = Math.min(shown.first, count);
  const end = Math.min(shown.end, count);
  const space = {
    "--rows-above": `${first * rowHeight}px`,
    "--rows-below": `${(count - end) * rowHeight}px`,
  } as CSSProperties;
  return createElement(
    Body,
    { ref: body, className: className ? `windowed ${className}` : "windowed", style: space },
    rows.slice(first, end).map((row, offset) => children(row, first + offset)),
  );
}

/** The nearest box that scrolls the rows; none when the document itself does. */
function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let at = element.parentElement; at; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === "auto" || overflow === "scroll") return at;
  }
  return null;
}

/** Where the first row's top is against the scrolling view, and the view's height. */
function viewOf(element: HTMLElement, scroller: HTMLElement | null): { top: number; height: number } {
  const viewTop = scroller ? scroller.getBoundingClientRect().top : 0;
  const height = scroller ? scroller.clientHeight : window.innerHeight;
  // The body's box starts with the space standing for the rows above.
  const rowsTop = element.getBoundingClientRect().top;
  return { top: viewTop - rowsTop, height };
}
