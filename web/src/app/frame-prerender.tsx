// Build-time rendering of the empty main-window frame (see boot-frame.ts), one text of
// markup per language, for the entry document.
import { renderToString } from "react-dom/server";
import { I18nextProvider } from "react-i18next";
import { StaticRouter } from "react-router";
import { TooltipProvider } from "../components/ui/tooltip";
import { i18n, initI18n, languages } from "../i18n";
import { ThemeProvider } from "../themes/theme-provider";
import { FrameLayout } from "./layout/frame-layout";

export function renderFrames(): Record<string, string> {
  initI18n();
  const out: Record<string, string> = {};
  for (const { value } of languages) {
    void i18n.changeLanguage(value);
    out[value] = renderToString(
      <I18nextProvider i18n={i18n}>
        <ThemeProvider>
          <TooltipProvider delayDuration={300}>
            <StaticRouter location="/">
              <FrameLayout />
            </StaticRouter>
          </TooltipProvider>
        </ThemeProvider>
      </I18nextProvider>,
    );
  }
  return out;
}
