// The Images page ("/image"): the engine's local images with search, sorting, labels, the
// row actions, batch delete, import and prune; beside them the Docker Hub browser.
import { useTranslation } from "react-i18next";
import { PageContainer } from "../../components/page-container";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../components/ui/layout-primitives";
import { HubTab } from "./hub/hub-tab";
import { ImageDialogs } from "./image-dialogs";
import { ImageHeader } from "./image-header";
import { ImageListPanel } from "./image-list-panel";
import { useImagePageStore } from "./image-page-store";

export default function ImagePage() {
  const { t } = useTranslation();
  const tab = useImagePageStore.use.tab();
  return (
    <ImageDialogs>
      <PageContainer>
        <ImageHeader />
        <Tabs value={tab} onValueChange={(v) => useImagePageStore.getState().setTab(v as "local" | "hub")} className="flex min-h-0 flex-1 flex-col">
          <TabsList className="mb-2 self-start">
            <TabsTrigger value="local">{t("images.tabs.local")}</TabsTrigger>
            <TabsTrigger value="hub">{t("images.tabs.hub")}</TabsTrigger>
          </TabsList>
          <TabsContent value="local" className="flex min-h-0 flex-1 flex-col data-[state=inactive]:hidden">
            <ImageListPanel />
          </TabsContent>
          <TabsContent value="hub" forceMount className="flex min-h-0 flex-1 flex-col data-[state=inactive]:hidden">
            <HubTab />
          </TabsContent>
        </Tabs>
      </PageContainer>
    </ImageDialogs>
  );
}
