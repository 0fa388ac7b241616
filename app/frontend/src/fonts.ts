// The bundled faces of the page's two families. They are loaded once the
// first screen is on display: its first layout then needs no font file, its
// text shows in the system's faces for a moment, and swaps to these ("swap").
import "@fontsource/ibm-plex-sans/latin-400.css";
import "@fontsource/ibm-plex-sans/latin-500.css";
import "@fontsource/ibm-plex-sans/latin-600.css";
import "@fontsource/ibm-plex-mono/latin-400.css";
import "@fontsource/ibm-plex-mono/latin-500.css";
