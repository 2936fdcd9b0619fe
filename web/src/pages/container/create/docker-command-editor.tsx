// The command editor of the creation dialog, coloured for docker command lines; it
// arrives with the code editor on first use.
import { lazy, Suspense } from "react";
import { useTranslation } from "react-i18next";

export interface DockerCommandEditorProps {
  value: string;
  onChange?(value: string): void;
  readOnly: boolean;
  placeholder: string;
}

const Impl = lazy(() => import("./docker-command-editor-impl"));

export function DockerCommandEditor(props: DockerCommandEditorProps) {
  const { t } = useTranslation();
  return (
    <Suspense fallback={<div className="flex h-full items-center justify-center rounded-md border bg-muted/30 text-sm text-muted-foreground">{t("container.create.loadingEditor")}</div>}>
      <Impl {...props} />
    </Suspense>
  );
}
