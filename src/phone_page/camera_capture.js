// The phone's camera for a scan: a live preview, and a still whose instant is that of the frame it
// holds (the browser's capture time where it gives one), not that of the press.

export class CameraCapture {
  constructor(video) {
    this.video = video;
    this.stream = null;
    this.frameTime = null;
    this.generation = 0;
  }

  get available() {
    return !!navigator.mediaDevices?.getUserMedia;
  }

  // True once the preview runs; false when stop() came first (the camera is then let go again).
  async start() {
    this.stop();
    const generation = this.generation;
    const stream = await navigator.mediaDevices.getUserMedia({
      video: { facingMode: { ideal: 'environment' }, width: { ideal: 1280 } }, audio: false,
    });
    if (generation !== this.generation) {
      for (const track of stream.getTracks()) track.stop();
      return false;
    }
    this.stream = stream;
    this.video.srcObject = stream;
    await this.video.play();
    this.watchFrames();
    return true;
  }

  watchFrames() {
    if (!('requestVideoFrameCallback' in this.video)) return;
    const seen = (now, meta) => {
      if (!this.stream) return;
      this.frameTime = meta.captureTime ?? meta.expectedDisplayTime ?? now;
      this.video.requestVideoFrameCallback(seen);
    };
    this.video.requestVideoFrameCallback(seen);
  }

  // Draws the frame on show into `canvas`; returns its instant in performance.now() milliseconds.
  capture(canvas) {
    const fallback = performance.now();
    const { videoWidth: w, videoHeight: h } = this.video;
    canvas.width = w;
    canvas.height = h;
    canvas.getContext('2d').drawImage(this.video, 0, 0, w, h);
    return this.frameTime ?? fallback;
  }

  stop() {
    this.generation++;
    for (const track of this.stream?.getTracks() ?? []) track.stop();
    this.stream = null;
    this.frameTime = null;
    this.video.srcObject = null;
  }
}
