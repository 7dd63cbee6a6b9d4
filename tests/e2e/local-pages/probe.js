// Calls a few commands through the page API and reports what came back.
//
// Shared by the shell's own local page (this directory) and by the test
// servers' pages, so that every origin is probed the same way. A page runs
// velmoProbe.page(...): it probes, gathers the reports of the iframes it
// creates, POSTs everything as JSON and then goes to the next page, if any.
// An iframe runs velmoProbe.frame(id) and reports to its parent with
// postMessage, which works from opaque origins too.
(function () {
  "use strict";

  // A built-in service, a program command, and a program command in the
  // wrong letter case.
  const CHECKS = [["shell.app.name", {}], ["tts_available", {}], ["TTS_STOP", {}]];
  // A call that never settles must not stop the page from reporting.
  const CALL_TIMEOUT_MS = 4000;
  const FRAMES_TIMEOUT_MS = 15000;

  function plain(value) {
    if (value === undefined) return {undefined: true};
    if (value instanceof Error) return {error: String(value)};
    try {
      return JSON.parse(JSON.stringify(value));
    } catch (e) {
      return {unserialisable: String(value)};
    }
  }

  async function call(command, args) {
    const api = window.__VELMO_SHELL__;
    if (!api || typeof api.invoke !== "function") return {outcome: "no-api"};
    let timer;
    const late = new Promise(resolve => {
      timer = setTimeout(() => resolve({outcome: "timeout"}), CALL_TIMEOUT_MS);
    });
    const answer = Promise.resolve()
      .then(() => api.invoke(command, args))
      .then(value => ({outcome: "resolved", value: plain(value)}),
            error => ({outcome: "rejected", value: plain(error)}));
    try {
      return await Promise.race([answer, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  async function probe() {
    const results = {};
    for (const [command, args] of CHECKS) results[command] = await call(command, args);
    return results;
  }

  // frames: [{id, src, sandbox}]; resolves with {id: report} once all have
  // reported or the time is up.
  function gatherFrames(frames) {
    if (!frames.length) return Promise.resolve({});
    return new Promise(resolve => {
      const reports = {};
      const done = () => {
        window.removeEventListener("message", onMessage);
        for (const f of frames) if (!(f.id in reports)) reports[f.id] = {outcome: "no report"};
        resolve(reports);
      };
      const timer = setTimeout(done, FRAMES_TIMEOUT_MS);
      function onMessage(event) {
        const data = event.data;
        if (!data || typeof data.velmoProbeFrame !== "string") return;
        reports[data.velmoProbeFrame] = {origin: event.origin, href: data.href,
                                         results: data.results};
        if (frames.every(f => f.id in reports)) {
          clearTimeout(timer);
          done();
        }
      }
      window.addEventListener("message", onMessage);
      for (const f of frames) {
        const iframe = document.createElement("iframe");
        if (f.sandbox !== undefined && f.sandbox !== null) iframe.setAttribute("sandbox", f.sandbox);
        iframe.src = f.src;
        document.body.appendChild(iframe);
      }
    });
  }

  window.velmoProbe = {
    // options: {name, report (URL to POST to), frames, next}
    async page(options) {
      const report = {name: options.name, href: location.href, results: {}, frames: {}};
      try {
        report.results = await probe();
        report.frames = await gatherFrames(options.frames || []);
      } catch (e) {
        report.error = String(e);
      }
      try {
        await fetch(options.report || "/__result",
                    {method: "POST", mode: "no-cors", body: JSON.stringify(report)});
      } catch (e) {
        // Nothing to tell it to; the test notices the missing report.
      }
      if (options.next) location.href = options.next;
    },

    async frame(id) {
      let results;
      try {
        results = await probe();
      } catch (e) {
        results = {error: String(e)};
      }
      // A data: address is the whole document; its start is enough to tell.
      const href = location.href.slice(0, 120);
      parent.postMessage({velmoProbeFrame: id, href, results}, "*");
    },
  };
})();
