#pragma once
// A value that moves towards a target in equal steps over a number of samples.

class LinearRamp
{
public:
    // [audio thread]
    void setRampTime(double samples)
    {
        if (samples < 1.0)
            samples = 1.0;
        if (samples != length_)
        {
            length_ = samples;
            rate_ = 1.0 / samples;
        }
    }
    // [audio thread]
    void setTarget(double value)
    {
        target_ = value;
        increment_ = (value - current_) * rate_;
    }
    // [audio thread]
    float next()
    {
        current_ += increment_;
        if (increment_ > 0.0 ? current_ >= target_ : current_ <= target_)
        {
            current_ = target_;
            increment_ = 0.0;
        }
        return static_cast<float>(current_);
    }
    // [audio thread]
    void setValue(double value)
    {
        current_ = target_ = value;
        increment_ = 0.0;
    }
    // [audio thread]
    void jumpToTarget()
    {
        current_ = target_;
        increment_ = 0.0;
    }
    double getCurrent() const { return current_; } // [audio thread]
    double getTarget() const { return target_; }   // [audio thread]

private:
    double increment_ = 0.0;
    double current_ = 0.0;
    double target_ = 0.0;
    double rate_ = 0.0;
    double length_ = 0.0;
};
