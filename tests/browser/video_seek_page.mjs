// video_seek_page.mjs - seeks a <video> to given times and shoots the frame it shows each time
//
// Arguments: the video's name in the served folder, then the times in seconds. The page
// (seek.html, with a <video id=v> and a <canvas id=c>) loads the video; for each time the script
// sets currentTime, waits for the seek to end and the frame to be there, draws the frame at the
// video's own size on the canvas and shoots it as seek_<k>.png. The video plays no sound and
// never plays: only seeking is looked at.
const kFrameWaitMs = 500;

export default async function ({ page, baseUrl, shoot, args }) {
  const [video, ...times] = args;
  await page.goto(`${baseUrl}seek.html`);
  await page.evaluate(async (source) => {
    const element = document.getElementById('v');
    await new Promise((loaded, failed) => {
      element.onloadeddata = loaded;
      element.onerror = () => failed(new Error(`the video does not load: error ${element.error?.code}`));
      element.src = source;
    });
  }, video);
  for (const [k, time] of times.entries()) {
    await page.evaluate(
      async ({ seconds, waitMs }) => {
        const element = document.getElementById('v');
        await new Promise((seeked) => {
          element.onseeked = seeked;
          element.currentTime = seconds;
        });
        // The frame is presented once the seek has ended; a seek that lands on the frame already
        // shown presents none, so the wait is bounded.
        await Promise.race([
          new Promise((presented) => element.requestVideoFrameCallback(() => presented())),
          new Promise((waited) => setTimeout(waited, waitMs)),
        ]);
        const canvas = document.getElementById('c');
        canvas.width = element.videoWidth;
        canvas.height = element.videoHeight;
        canvas.getContext('2d').drawImage(element, 0, 0);
      },
      { seconds: Number(time), waitMs: kFrameWaitMs },
    );
    await shoot(`seek_${k}`, '#c');
  }
}
