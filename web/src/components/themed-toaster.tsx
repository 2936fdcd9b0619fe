// The toast area of a window, drawn in the window's resolved light or dark scheme.
import type { ComponentProps } from "react";
import { Toaster } from "sonner";
import { useTheme } from "../themes/theme-provider";

export function ThemedToaster(props: Omit<ComponentProps<typeof Toaster>, "theme">) {
  const { resolvedTheme } = useTheme();
  return <Toaster theme={resolvedTheme} {...props} />;
}
