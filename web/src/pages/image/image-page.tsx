// The Images page ("/image"): the engine's local images with search, sorting, labels, the
// row actions, batch delete, import and prune.
import { PageContainer } from "../../components/page-container";
import { ImageDialogs } from "./image-dialogs";
import { ImageHeader } from "./image-header";
import { ImageListPanel } from "./image-list-panel";

export default function ImagePage() {
  return (
    <ImageDialogs>
      <PageContainer>
        <ImageHeader />
        <ImageListPanel />
      </PageContainer>
    </ImageDialogs>
  );
}
