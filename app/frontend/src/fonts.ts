// The bundled faces of the page's two families (no remote font service).
// Their style sheet is inlined into the page document, which also fetches
// the files from its head; main.tsx waits for them before the first render.
import "@fontsource/ibm-plex-sans/latin-400.css";
import "@fontsource/ibm-plex-sans/latin-500.css";
import "@fontsource/ibm-plex-sans/latin-600.css";
import "@fontsource/ibm-plex-mono/latin-400.css";
import "@fontsource/ibm-plex-mono/latin-500.css";
