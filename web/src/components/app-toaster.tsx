// The toast area of a window: the toast component's light look in either colour scheme.
import type { ComponentProps } from "react";
import { Toaster } from "sonner";

export function AppToaster(props: Omit<ComponentProps<typeof Toaster>, "theme">) {
  return <Toaster theme="light" {...props} />;
}
