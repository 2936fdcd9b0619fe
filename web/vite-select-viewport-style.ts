// The select's list renders a <style> element of its own inside every open list. Removing a
// style sheet makes the web view recompute the style of the whole document, which in this
// window costs about 30 ms each time a select closes. The same rules live once in the
// page's own style sheet (themes/index.css), so the build takes the element out of the
// toolkit's module. A toolkit version whose markup no longer matches stops the build
// rather than bringing the cost back unnoticed.
import type { Plugin } from "vite";

const MODULE = /[\\/]@radix-ui[\\/]react-select[\\/]dist[\\/]index\.mjs$/;
const VIEWPORT_STYLE = /\/\* @__PURE__ \*\/ jsx\(\s*"style",\s*\{\s*dangerouslySetInnerHTML:\s*\{\s*__html:\s*`\[data-radix-select-viewport\][^`]*`\s*\},\s*nonce\s*\}\s*\)/;

/** The select module without its list's style element; throws when the element is not found. */
export function withoutViewportStyle(code: string): string {
  if (!VIEWPORT_STYLE.test(code)) throw new Error("the select module no longer renders its list's style element as expected");
  return code.replace(VIEWPORT_STYLE, "null");
}

export function selectViewportStyle(): Plugin {
  return {
    name: "tarnowick-select-viewport-style",
    apply: "build",
    transform(code, id) {
      if (!MODULE.test(id.split("?")[0])) return null;
      return { code: withoutViewportStyle(code), map: null };
    },
  };
}
