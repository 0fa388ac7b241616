import "./fonts";
import "./style.css";

import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";

import { App } from "./App";

// The bundled faces are fetched from the document's head beside this script,
// and the first screen waits for them (briefly): its first layout is then
// done with them, instead of looking up and opening a system face for every
// size and weight the screen uses, and then again with them.
const FONT_WAIT_MS = 500;

const fontsIn = Promise.race([
  Promise.allSettled([...document.fonts].map((face) => face.load())),
  new Promise((resolve) => setTimeout(resolve, FONT_WAIT_MS)),
]);

const root = createRoot(document.getElementById("root")!);
// Rendered in one task, so that the first frame the window draws already
// holds the whole first screen.
void fontsIn.then(() =>
  flushSync(() =>
    root.render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  ),
);
