#pragma once
// A value that moves towards a target in equal steps over a number of samples.

class LinearRamp
{
public:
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
    void setTarget(double value)
    {
        target_ = value;
        increment_ = (value - current_) * rate_;
    }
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
    void setValue(double value)
    {
        current_ = target_ = value;
        increment_ = 0.0;
    }
    void jumpToTarget()
    {
        current_ = target_;
        increment_ = 0.0;
    }
    double getCurrent() const { return current_; }
    double getTarget() const { return target_; }

private:
    double increment_ = 0.0;
    double current_ = 0.0;
    double target_ = 0.0;
    double rate_ = 0.0;
    double length_ = 0.0;
};
