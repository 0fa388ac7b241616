import "./style.css";

import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";

import { afterFirstPaint } from "./afterFirstPaint";
import { App } from "./App";

// Rendered before the module's task ends, so that the first frame the
// window draws already holds the first screen rather than an empty page.
flushSync(() =>
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);

afterFirstPaint(() => void import("./fonts"));
