// pixels_page.mjs - draws known pixels on a canvas and shoots it, to check what a screenshot keeps
//
// The page paints a 6 x 4 canvas pixel by pixel (red = 40 x, green = 60 y, blue = 7 x + 11 y) and
// shows it at 1:1 at the top left; with the argument "fetch-elsewhere" it also asks another host
// for a file, which the harness must refuse.
export default async function ({ page, baseUrl, shoot, args }) {
  await page.goto(`${baseUrl}pixels.html`);
  await page.evaluate(async (fetchElsewhere) => {
    const canvas = document.getElementById('c');
    const context = canvas.getContext('2d');
    const image = context.createImageData(canvas.width, canvas.height);
    for (let y = 0; y < canvas.height; ++y) {
      for (let x = 0; x < canvas.width; ++x) {
        const at = 4 * (y * canvas.width + x);
        image.data.set([40 * x, 60 * y, 7 * x + 11 * y, 255], at);
      }
    }
    context.putImageData(image, 0, 0);
    if (fetchElsewhere) {
      await fetch('http://192.0.2.1/elsewhere.js').catch(() => {});
    }
  }, args.includes('fetch-elsewhere'));
  await shoot('canvas', '#c');
}
