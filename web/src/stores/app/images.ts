// The engine's images. A failed read goes to the caller: the start-up counts it as an unreachable engine.
import { imageCommands, type ImageSummary } from "../../commands/image";
import { fetchInto } from "./list";
import type { Slice } from "./types";

export interface ImagesSlice {
  images: ImageSummary[];
  fetchImages(): Promise<void>;
}

export const createImagesSlice: Slice<ImagesSlice> = (set, get) => ({
  images: [],
  async fetchImages() {
    await fetchInto({ set, get }, "images", () => imageCommands.listImage());
  },
});
